// Every operation that changes the directory cache after a server reply, refused by the server,
// cancelled while the reply was on its way, and cancelled just after the server's success was read.
// Refused or cancelled on the way: the run fails, ends with an error line, and the cache and the
// working folder stay as they were. Cancelled once the success was read: the server's work is kept,
// the cache says what the server holds, and the last line says so.
#include "connection/file_request_steps.h"
#include "operations/operation_result_codes.h"
#include "tests/server/request_context.h"
#include "working_copy_fixture.h"

#include <functional>

namespace {

using testserver::Fault;

enum class Outcome { Refused, CancelledAtReply, CancelledAfterReply };

const char* OutcomeSuffix(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Refused:
        return "_Refused";
    case Outcome::CancelledAtReply:
        return "_CancelledAtReply";
    case Outcome::CancelledAfterReply:
        break;
    }
    return "_CancelledAfterReply";
}

class RefusedRequestCacheTest;

struct CacheCase
{
    const char* name;
    int32_t command;
    std::function<int(RefusedRequestCacheTest&, int&, QString&)> run;
    std::function<void(RefusedRequestCacheTest&)> prepare = {};
    // After a cancel that came once the success was read: the run's result, and what else holds.
    int keptResult = 0;
    std::function<void(RefusedRequestCacheTest&)> kept = {};
    // false where the run leaves the new project to be listed when it is next opened
    bool cacheMatchesListing = true;
    // true where the run gave the server's work back after the cancel, so that nothing of it stayed
    bool keptNothing = false;
};

class RefusedRequestCacheTest : public WorkingCopyFixture,
                                public ::testing::WithParamInterface<std::tuple<size_t, Outcome>>
{
public:
    static const std::vector<CacheCase>& Cases();

    void SetUp() override
    {
        WorkingCopyFixture::SetUp();
        QString message;
        ASSERT_EQ(Refresh(QStringLiteral("$/"), 1, &message), 0) << message.toStdString();
        Session().GetDirectoryCache().SetWorkingFolder(kSrc, Work(QStringLiteral("src")));
        WriteFile(Work(QStringLiteral("src/util.h")), "local util\n");
        WriteFile(Work(QStringLiteral("src/main.cpp")), "local main\n");
        utilId = IdOf(kUtil);
    }

    // The server runs the request as usual, and the user presses Cancel before the reply arrives.
    void CancelAtReplyOf(int32_t command)
    {
        RunThenOf(command, [this] { Session().SetCancel(); });
    }

    // The server runs the request as usual, and the user presses Cancel once its success is read, before
    // the session looks at the cancel flag: only the operation can still make the run a cancel.
    void CancelAfterReplyOf(int32_t command)
    {
        m_cancelAfterReply = std::make_unique<CancelAfterReply>(Port());
        Session().cancelAfterReply = m_cancelAfterReply.get();
        RunThenOf(command, [this] { m_cancelAfterReply->ServerAnswered(); });
    }

    // The server's own handler of the command, with then run once it has answered.
    void RunThenOf(int32_t command, std::function<void()> then)
    {
        testserver::DispatchTable table;
        testserver::RegisterItemChangeHandlers(table);
        testserver::RegisterShareBranchHandlers(table);
        testserver::RegisterLabelHandlers(table);
        testserver::RegisterCheckOutHandlers(table);
        testserver::RegisterCheckInHandlers(table);
        testserver::RegisterAddHandlers(table);
        testserver::RegisterShelveTransferHandlers(table);
        ASSERT_TRUE(table.contains(command));
        Server().SetHandler(command,
            [handler = table[command], then = std::move(then)](
                testserver::RequestContext& ctx, testserver::Reply& reply) {
                handler(ctx, reply);
                then();
            });
    }

    void TearDown() override
    {
        Session().cancelAfterReply = nullptr;
        WorkingCopyFixture::TearDown();
    }

    // util.h checked out, its local copy left as it is.
    void CheckOutUtil()
    {
        int c = 0;
        QString m;
        COperationResultArray results;
        ASSERT_EQ(m_runner->CheckOutFiles({kUtil}, {0}, 0, {Work(QStringLiteral("src/util.h"))}, 0, QString(),
                      1, {}, c, m, results),
            0)
            << m.toStdString();
    }

    // util.h checked out with its latest version fetched, so that its base is known, then changed as
    // the local copy was.
    void CheckOutAndChangeUtil()
    {
        const QString local = Work(QStringLiteral("src/util.h"));
        const QByteArray changed = ReadAll(local);
        QFile::remove(local);
        CGetOptions options;
        options.compareMode = 1;
        int c = 0;
        QString m;
        COperationResultArray results;
        ASSERT_EQ(
            m_runner->CheckOutFiles({kUtil}, {0}, 0, {local}, 0, QString(), 0, options, c, m, results), 0)
            << m.toStdString();
        WriteFile(local, changed);
    }

    // util.h checked out, then shelved as "parked" with its check out given up.
    void ShelveUtil()
    {
        CheckOutUtil();
        if (HasFatalFailure())
            return;
        int c = 0;
        QString m;
        COperationResultArray results;
        ASSERT_EQ(Shelve(QStringLiteral("parked"), c, m, results), 0) << m.toStdString();
        parked = Shelveset(QStringLiteral("parked"));
        ASSERT_EQ(parked.items.size(), 1u);
    }

    int Shelve(const QString& name, int& c, QString& m, COperationResultArray& results)
    {
        return m_runner->ShelveFiles(name, {kUtil}, {Work(QStringLiteral("src/util.h"))}, {0},
            QStringLiteral("parked"), 0, 0, UndoLocalCopy::Leave, Answer::NotDecided, 1, 0, 1, 0, c, m,
            results);
    }

    // The server's listing of this user's shelveset named name; empty when there is none.
    CShelvesetRecord Shelveset(const QString& name)
    {
        CShelvesetRecordArray shelvesets;
        int c = 0;
        QString m;
        EXPECT_EQ(Session().CClientSession::GetShelvesets(QStringLiteral("admin"), shelvesets, c, m), 0);
        CShelvesetRecord found;
        int count = 0;
        for (const CShelvesetRecord& s : shelvesets)
            if (s.name == name) {
                found = s;
                ++count;
            }
        EXPECT_LE(count, 1) << "the shelveset is stored once";
        return found;
    }

    // What the cache records of the server's items: paths, ids, versions and check outs (the times
    // and sizes some operations estimate are left out).
    std::string ServerFacts()
    {
        QStringList facts;
        for (const QString& line : CacheImage()) {
            const QStringList fields = line.split(u' ');
            if (line.startsWith(u'P'))
                facts << line.section(u' ', 0, 1);
            else if (line.startsWith(u'F'))
                facts << line.left(line.indexOf(QStringLiteral(" size=")))
                        + line.mid(line.indexOf(QStringLiteral(" users=")));
        }
        return facts.join(u'\n').toStdString();
    }

    bool UtilCheckedOut() { return ServerCheckOut(utilId, QStringLiteral("admin")).has_value(); }

    QByteArray ServerBody(const QString& path)
    {
        QByteArray body;
        Server().EditRepository(
            [&](testserver::Repository& repo) { body = repo.FindPath(path)->Latest().body; });
        return body;
    }

    std::unique_ptr<CancelAfterReply> m_cancelAfterReply;
    COperationResultArray rows;
    COperationResultArray itemRows; // the result rows of the runs over items, filled whatever the outcome
    CShelvesetRecord parked;
    uint64_t utilId = 0;
    const QString kSrc = QStringLiteral("$/Sample/src");
    const QString kDocs = QStringLiteral("$/Docs");
    const QString kUtil = QStringLiteral("$/Sample/src/util.h");
    const QString kMain = QStringLiteral("$/Sample/src/main.cpp");
    const QString kSharedUtil = QStringLiteral("$/Docs/util.h");
    const QString kReadme = QStringLiteral("$/Sample/README.txt");
};

const std::vector<CacheCase>& RefusedRequestCacheTest::Cases()
{
    using T = RefusedRequestCacheTest;
    static const std::vector<CacheCase> cases {
        {"RenameFile", 6,
            [](T& t, int& c, QString& m) {
                return t.m_runner->RenameFile(t.kUtil, 0, 0, QStringLiteral("renamed.h"), c, m);
            }},
        {"RenameProject", 6,
            [](T& t, int& c, QString& m) {
                return t.m_runner->RenameProject(t.kSrc, 0, 0, QStringLiteral("sources"), c, m);
            }},
        {"MoveFiles", 7,
            [](T& t, int& c, QString& m) {
                return t.m_runner->MoveFiles(
                    {t.kUtil}, {0}, 0, t.kDocs, t.IdOf(t.kDocs), 1, QString(), c, m, t.rows);
            }},
        {"MoveProject", 7,
            [](T& t, int& c, QString& m) {
                return t.m_runner->MoveProject(
                    t.kSrc, t.IdOf(t.kSrc), 1, t.kDocs, t.IdOf(t.kDocs), 1, QString(), c, m);
            }},
        {"ShareFiles", 89,
            [](T& t, int& c, QString& m) {
                return t.m_runner->ShareFiles(
                    t.kDocs, t.IdOf(t.kDocs), 1, 0, {t.kUtil}, {0}, 0, QString(), c, m);
            }},
        {"ShareProject", 97,
            [](T& t, int& c, QString& m) {
                return t.m_runner->ShareProject(QStringLiteral("src"), t.kDocs, t.IdOf(t.kDocs), 1, t.kSrc,
                    t.IdOf(t.kSrc), 1, 0, 1, QString(), c, m);
            },
            {}, 0, {}, false},
        {"BranchFiles", 90,
            [](T& t, int& c, QString& m) {
                return t.m_runner->BranchFiles(
                    {t.kSharedUtil}, {t.IdOf(t.kSharedUtil)}, 1, QString(), c, m, t.rows);
            },
            [](T& t) {
                int c = 0;
                QString m;
                ASSERT_EQ(t.m_runner->ShareFiles(
                              t.kDocs, t.IdOf(t.kDocs), 1, 0, {t.kUtil}, {0}, 0, QString(), c, m),
                    0)
                    << m.toStdString();
            }},
        {"BranchProject", 98,
            [](T& t, int& c, QString& m) {
                return t.m_runner->BranchProject(t.kSrc, 0, 0, 1, QString(), c, m);
            }},
        {"BranchSharedFiles", 91,
            [](T& t, int& c, QString& m) {
                return t.m_runner->BranchSharedFiles(
                    t.kMain, t.IdOf(t.kMain), 1, 1, t.kDocs, t.IdOf(t.kDocs), 1, QString(), 42, 5, 6, c, m);
            }},
        {"BranchSharedProject", 91,
            [](T& t, int& c, QString& m) {
                return t.m_runner->BranchSharedProject(t.kSrc, t.IdOf(t.kSrc), 1, QStringLiteral("old src"),
                    1, t.kDocs, t.IdOf(t.kDocs), 1, QString(), c, m);
            },
            {}, 0, {}, false},
        {"Pin", 83, [](T& t, int& c, QString& m) { return t.m_runner->PinItem(t.kUtil, 0, 0, 1, c, m); }},
        {"Unpin", 84, [](T& t, int& c, QString& m) { return t.m_runner->UnpinItem(t.kUtil, 0, 0, c, m); },
            [](T& t) {
                int c = 0;
                QString m;
                ASSERT_EQ(t.m_runner->PinItem(t.kUtil, 0, 0, 1, c, m), 0) << m.toStdString();
            }},
        {"DeleteFiles", 86,
            [](T& t, int& c, QString& m) {
                t.m_prompter.answers = {{Answer::Yes, 0}};
                return t.m_runner->DeleteFiles({t.kUtil}, {0}, 0, 0, 1, c, m, t.rows);
            }},
        {"DeleteProject", 86,
            [](T& t, int& c, QString& m) {
                return t.m_runner->DeleteProject({t.kDocs}, {0}, 0, 0, c, m, t.rows);
            }},
        {"Recover", 87,
            [](T& t, int& c, QString& m) {
                return t.m_runner->RecoverItems({t.kUtil}, {t.utilId}, 1, c, m, t.rows);
            },
            [](T& t) {
                int c = 0;
                QString m;
                ASSERT_EQ(t.m_runner->DeleteFiles({t.kUtil}, {0}, 0, 0, 0, c, m, t.rows), 0)
                    << m.toStdString();
            }},
        {"Label", 105,
            [](T& t, int& c, QString& m) {
                CLabelTargetItemArray labelled {{t.kUtil, 0, 0, 0, 0, QString()}};
                return t.m_runner->LabelItems(labelled, QStringLiteral("L1"), QString(), c, m);
            }},
        {"CreateProject", 5,
            [](T& t, int& c, QString& m) {
                return t.m_runner->CreateProject(
                    t.kSrc, t.IdOf(t.kSrc), 1, QStringLiteral("made"), QStringLiteral("new"), c, m);
            }},
        {"CheckOut", 37,
            [](T& t, int& c, QString& m) {
                return t.m_runner->CheckOutFiles({t.kUtil}, {0}, 0, {t.Work(QStringLiteral("src/util.h"))}, 0,
                    QStringLiteral("late"), 1, {}, c, m, t.itemRows);
            },
            {}, 0, [](T& t) { EXPECT_TRUE(t.UtilCheckedOut()); }},
        // The body was still to come: the file fails with its own line and the server gives the check
        // out back.
        {"CheckOutWithCopy", 37,
            [](T& t, int& c, QString& m) {
                return t.m_runner->CheckOutFiles({t.kReadme}, {0}, 0, {t.Work(QStringLiteral("README.txt"))},
                    0, QStringLiteral("late"), 0, {}, c, m, t.itemRows);
            },
            {}, OperationResult::ItemsFailed,
            [](T& t) {
                ASSERT_EQ(t.itemRows.size(), 1u);
                EXPECT_EQ(t.itemRows[0].message,
                    QStringLiteral("Canceled before the file was received: it is not checked out"));
                EXPECT_FALSE(t.ServerCheckOut(t.IdOf(t.kReadme), QStringLiteral("admin")).has_value());
                EXPECT_FALSE(QFile::exists(t.Work(QStringLiteral("README.txt"))));
            }},
        {"UndoCheckOut", 38,
            [](T& t, int& c, QString& m) {
                return t.m_runner->UndoCheckOutFiles({t.kUtil}, {0}, 0,
                    {t.Work(QStringLiteral("src/util.h"))}, UndoLocalCopy::Leave, Answer::NotDecided, 1, {},
                    c, m, t.itemRows);
            },
            [](T& t) { t.CheckOutUtil(); }, 0, [](T& t) { EXPECT_FALSE(t.UtilCheckedOut()); }},
        {"CheckIn", 40,
            [](T& t, int& c, QString& m) {
                return t.m_runner->CheckInFiles({t.kUtil}, {0}, 0, {t.Work(QStringLiteral("src/util.h"))}, 0,
                    0, 1, 0, 1, 0, 1, QStringLiteral("late"), c, m, t.itemRows);
            },
            [](T& t) { t.CheckOutAndChangeUtil(); }, 0,
            [](T& t) {
                EXPECT_FALSE(t.UtilCheckedOut());
                EXPECT_EQ(t.ServerBody(t.kUtil), QByteArray("local util\n"));
            }},
        {"AddFiles", 36,
            [](T& t, int& c, QString& m) {
                return t.m_runner->AddFiles(t.kSrc, t.IdOf(t.kSrc), 1,
                    {t.Work(QStringLiteral("src/new.txt"))}, 2, 0, QStringLiteral("late"), 0, 0, 0, c, m);
            },
            [](T& t) { t.WriteFile(t.Work(QStringLiteral("src/new.txt")), "new\n"); }},
        {"Shelve", 518,
            [](T& t, int& c, QString& m) { return t.Shelve(QStringLiteral("late"), c, m, t.itemRows); },
            [](T& t) { t.CheckOutUtil(); }, 0,
            [](T& t) {
                // Stored once, and Preserve off gave the check out up: the dialog has nothing left to do.
                EXPECT_EQ(t.Shelveset(QStringLiteral("late")).items.size(), 1u);
                EXPECT_FALSE(t.UtilCheckedOut());
                ASSERT_EQ(t.itemRows.size(), 1u);
                EXPECT_EQ(t.itemRows[0].done, 1);
            }},
        {"Unshelve", 520,
            [](T& t, int& c, QString& m) {
                return t.m_runner->UnshelveFiles(t.parked.shelvesetId, t.parked.items, {}, 0,
                    ModifiedFileAction::Replace, 1, 0, 0, c, m, t.itemRows);
            },
            // The Cancel stops the shelved body that follows the answer, so the closing message that
            // would make the check out is never sent: that row fails, and the shelveset stays.
            [](T& t) { t.ShelveUtil(); }, OperationResult::ItemsFailed,
            [](T& t) {
                EXPECT_FALSE(t.UtilCheckedOut());
                ASSERT_EQ(t.itemRows.size(), 1u);
                EXPECT_EQ(t.itemRows[0].result, BodyNotTransferred);
                EXPECT_EQ(t.Shelveset(QStringLiteral("parked")).items.size(), 1u) << "kept whole";
            },
            true, true},
    };
    return cases;
}

TEST_P(RefusedRequestCacheTest, EndsWithTheCacheAsTheServerLeftIt)
{
    const CacheCase& c = Cases()[std::get<0>(GetParam())];
    const Outcome outcome = std::get<1>(GetParam());
    if (c.prepare) {
        c.prepare(*this);
        if (HasFatalFailure())
            return;
    }
    const QStringList before = CacheImage();
    if (outcome == Outcome::Refused)
        Server().InjectFault(Fault::RefuseWith(c.command, 12345, QStringLiteral("Refused by the test")));
    else if (outcome == Outcome::CancelledAtReply)
        CancelAtReplyOf(c.command);
    else
        CancelAfterReplyOf(c.command);
    m_output.lines.clear();
    rows.clear();
    itemRows.clear();
    int cancelled = 0;
    QString message;

    const int result = c.run(*this, cancelled, message);

    if (outcome == Outcome::CancelledAfterReply) {
        // Too late to stop anything: the server has done the work, and the client took it in.
        ASSERT_TRUE(m_cancelAfterReply->Fired()) << "the cancel came after the whole reply";
        EXPECT_EQ(result, c.keptResult) << message.toStdString();
        EXPECT_EQ(cancelled, 0);
        ASSERT_FALSE(m_output.lines.empty());
        const auto closing = c.keptNothing ? std::make_pair(OperationText::Canceled(), 0)
                                           : std::make_pair(OperationText::DoneAlthoughCanceled(), 1);
        EXPECT_EQ(m_output.lines.back(), closing) << m_output.lines.back().first.toStdString();
        const std::string kept = ServerFacts();
        const QStringList keptImage = CacheImage();
        Session().cancelAfterReply = nullptr;
        ASSERT_EQ(Refresh(QStringLiteral("$/"), 1), 0);
        if (c.cacheMatchesListing)
            EXPECT_EQ(ServerFacts(), kept) << "the cache says what the server holds";
        else
            EXPECT_NE(keptImage, before) << "the new project is in the cache";
        if (c.kept)
            c.kept(*this);
        return;
    }
    if (outcome == Outcome::Refused) {
        EXPECT_EQ(result, 12345);
        // The refusal is written; a run over files may close after it with the count it left undone.
        EXPECT_TRUE(std::find(m_output.lines.begin(), m_output.lines.end(),
                        std::make_pair(QStringLiteral("Refused by the test"), 0))
            != m_output.lines.end());
        EXPECT_EQ(m_output.lines.back().second, 0);
    } else {
        EXPECT_NE(result, 0) << "a cancelled run is never a success";
        EXPECT_EQ(cancelled, 1);
        ASSERT_FALSE(m_output.lines.empty());
        EXPECT_EQ(m_output.lines.back().second, 0);
    }
    EXPECT_FALSE(HasLine(OperationText::Completed(), 1));
    EXPECT_EQ(CacheImage(), before);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(m_prompter.asked.empty()) << "no local copy is offered for removal";
    EXPECT_EQ(ReadAll(Work(QStringLiteral("src/util.h"))), QByteArray("local util\n"));
    EXPECT_EQ(ReadAll(Work(QStringLiteral("src/main.cpp"))), QByteArray("local main\n"));
}

INSTANTIATE_TEST_SUITE_P(EachCacheEffect, RefusedRequestCacheTest,
    ::testing::Combine(::testing::Range<size_t>(0, RefusedRequestCacheTest::Cases().size()),
        ::testing::Values(Outcome::Refused, Outcome::CancelledAtReply, Outcome::CancelledAfterReply)),
    [](const ::testing::TestParamInfo<RefusedRequestCacheTest::ParamType>& info) {
        return std::string(RefusedRequestCacheTest::Cases()[std::get<0>(info.param)].name)
            + OutcomeSuffix(std::get<1>(info.param));
    });

class CreateProjectNameTakenTest : public WorkingCopyFixture
{ };

// The server's answer that the name is taken is a refusal although the request itself succeeded.
TEST_F(CreateProjectNameTakenTest, IsRefusedWithTheExistsLineAndNoCacheEntry)
{
    const QString sample = QStringLiteral("$/Sample");
    int cancelled = 0;
    QString message;
    ASSERT_EQ(Refresh(sample, 0), 0);
    Server().EditRepository(
        [](testserver::Repository& repo) { repo.AddProject(QStringLiteral("$/Sample/taken")); });
    const QStringList before = CacheImage();
    m_output.lines.clear();
    EXPECT_EQ(m_runner->CreateProject(
                  sample, IdOf(sample), 1, QStringLiteral("taken"), QString(), cancelled, message),
        OperationResult::NameExists);
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("An item with the name taken exists already under item $/Sample"), 0));
    EXPECT_EQ(CacheImage(), before);
}

} // namespace

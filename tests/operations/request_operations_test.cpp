// The single-request operations through the progress runner against the loopback server: each one's
// title and result line on success, on a refusal and on a reply cut short, and the cache effects of
// pin, unpin and rename.
#include "operations/operation_result_codes.h"
#include "working_copy_fixture.h"

#include <functional>

namespace {

using testserver::Fault;

// Starts each test with the $/Sample tree refreshed into the session's cache and an empty output
// list. The tests then call the progress runner directly and compare three things: the returned
// code, the message out parameter and the lines gathered in m_output. Each line is a pair of text
// and flag, where 1 marks an ordinary line and 0 an error line.
class RequestOperationsTest : public WorkingCopyFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because Refresh and m_output belong to the fixture it
        // prepares.
        WorkingCopyFixture::SetUp();
        QString message;
        // An ASSERT, because pin and rename are checked against cached records. With a failed
        // refresh the later checks would fail for an unrelated reason.
        ASSERT_EQ(Refresh(QStringLiteral("$/Sample"), 1, &message), 0) << message.toStdString();
        // Tests address lines by index or through front(), so anything written during the refresh
        // must be gone. The deploy test, for one, expects exactly five lines without clearing
        // first.
        m_output.lines.clear();
    }

    const QString kUtil = QStringLiteral("$/Sample/src/util.h");
    const QString kMain = QStringLiteral("$/Sample/src/main.cpp");
};

// One row of the table test: which request to make, and what its first and last output lines must
// be.
struct RequestCase
{
    const char* name;
    // The number of the request that run sends. Faults are matched on it, so a wrong number would
    // leave the refusal and cut reply passes without a fault, and they would return success.
    int32_t command;
    QString title;
    // Makes the call with the given runner, cancel flag and message. The lambdas capture the
    // test's locals by reference, so the table must not outlive the test body.
    std::function<int(CProgressRunner&, int&, QString&)> run;
    // Tells which text closes a successful run: the general completed text when true, the returned
    // message when false.
    bool completedOnSuccess = false;
};

TEST_F(RequestOperationsTest, EachOperationWritesItsTitleAndAResultLineThatTellsFailureFromSuccess)
{
    const QString util = kUtil;
    CShareLinkArray links;
    CBranchLinkArray branches;
    CLabelRecordArray labels;
    CServerItemInfoArray items;
    CHistoryEntryArray history;
    QStringList users;
    CCheckOutRecordArray checkOuts;
    CShelvesetRecordArray shelvesets;
    CLoginLogEntryArray logins;
    CChangeSetItemArray changes;
    // This request works on rows given by the caller, so the array is seeded with one row for
    // util.h instead of starting empty like the others.
    CLastVersionRowArray lastVersions {{util, 0, 0, 0, 0, QString()}};
    int rights = 0;
    // The rows share one server and run from top to bottom, three times each, so a successful row
    // changes what later rows find. Add new rows with that in mind, above all those that alter or
    // delete label 1.
    const std::vector<RequestCase> cases {
        {"share links", 22, "Getting " + util + " share links...",
            [&](CProgressRunner& r, int& c, QString& m) { return r.GetShareLinks(util, 0, 0, links, c, m); }},
        {"branch links", 23, "Getting " + util + " branches links...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetBranchLinks(util, 0, 0, branches, c, m);
            }},
        {"item rights", 96, "Getting item access rights...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetItemAccessRights(util, 0, 0, rights, c, m);
            }},
        {"item labels", 100, "Getting all label information of the item ...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetItemLabels(util, 0, 0, labels, c, m);
            }},
        {"file history", 32, "Getting file history...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetFileHistory(util, 0, 0, {}, 0, 0, QString(), {}, 0, 0, history, c, m);
            }},
        {"all users", 43, "Getting all users...",
            [&](CProgressRunner& r, int& c, QString& m) { return r.GetAllUsers(users, c, m); }},
        {"check-out status", 17, "Getting file checkout status...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetFileCheckoutStatus(util, 0, 0, checkOuts, c, m);
            }},
        {"sub items at version", 21, "Getting sub items ...: ",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetSubItemsAtVersion(QStringLiteral("$/Sample"), 0, 0, 1, 0, 0, 0, items, c, m);
            }},
        {"last versions", 114, "Getting items last version number ...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetItemsLastVersion(lastVersions, c, m);
            }},
        {"login info", 121, "Getting login info...",
            [&](CProgressRunner& r, int& c, QString& m) { return r.GetLoginInfo(logins, c, m); }},
        {"shelvesets", 517, "Getting shelvesets...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetShelvesets(QStringLiteral("admin"), shelvesets, c, m);
            },
            true},
        {"pin", 83, "Pinning " + util + "...",
            [&](CProgressRunner& r, int& c, QString& m) { return r.PinItem(util, 0, 0, 1, c, m); }},
        {"unpin", 84, "Unpinning " + util + "...",
            [&](CProgressRunner& r, int& c, QString& m) { return r.UnpinItem(util, 0, 0, c, m); }},
        {"file general info", 18, "Getting file general info...",
            [&](CProgressRunner& r, int& c, QString& m) {
                // The values read are dropped when the lambda returns. This row checks just the
                // code and the output lines.
                int mergeable = 0;
                uint64_t version = 0, date = 0, size = 0;
                QString comment;
                return r.GetFileGeneralInfo(util, 0, 0, mergeable, version, date, size, comment, c, m);
            }},
        {"project general info", 19, "Getting project general info...",
            [&](CProgressRunner& r, int& c, QString& m) {
                int notFound = 0, sub = 0, deletedSub = 0, files = 0, deletedFiles = 0;
                uint64_t version = 0, date = 0;
                QString comment;
                // Reuses the array that the share links row filled. Its contents are not compared
                // in either row.
                return r.GetProjectGeneralInfo(QStringLiteral("$/Sample"), 0, 0, notFound, sub, deletedSub,
                    files, deletedFiles, version, date, comment, links, c, m);
            }},
        {"item labels ex", 113, "Getting all label information of the item ...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetItemLabelsEx(QStringLiteral("$/Sample"), 0, 0, 1, 1, 1, labels, c, m);
            }},
        {"project by label", 101, "Getting project by label...",
            [&](CProgressRunner& r, int& c, QString& m) {
                // IdOf runs when the lambda is called, not when the table is built, so it gives
                // the id as it stands at that moment.
                return r.GetProjectItemsByLabel(IdOf(QStringLiteral("$/Sample")), 1, items, c, m);
            }},
        {"rename label", 107, "Renaming label...",
            [&](CProgressRunner& r, int& c, QString& m) {
                // Later rows address the label by its number, 1, so the new name does not disturb
                // them.
                return r.RenameLabel(1, QStringLiteral("Release 1.0a"), c, m);
            }},
        {"project history", 33, "Getting project history...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetProjectHistory(QStringLiteral("$/Sample"), 0, 0, 1, {}, {}, {}, 0, 0, QString(),
                    {}, 0, 0, history, c, m);
            }},
        {"project history by date", 42, "Getting project history...",
            [&](CProgressRunner& r, int& c, QString& m) {
                // All ones shifted right by two is 2^62 - 1, or 4611686018427387903. It is huge,
                // yet still positive if it is read as a signed 64-bit number.
                return r.GetProjectHistoryByDate(
                    QStringLiteral("$/Sample"), 0, 0, 0, ~0ull >> 2, 0, history, c, m);
            }},
        {"change set", 99, "Getting change set information...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.GetChangeSetInfo(IdOf(util), 1, changes, c, m);
            }},
        {"pin by id", 109, "Pinning " + util + "...",
            [&](CProgressRunner& r, int& c, QString& m) {
                QString serverPath;
                // Pinning by id has a request number of its own, 109 against 83 for the pin by
                // path, while both unpin rows use 84. A fault set for 83 would not touch this
                // call.
                return r.PinItemById(util, IdOf(util), 1, serverPath, c, m);
            }},
        {"unpin by id", 84, "Unpinning " + util + "...",
            [&](CProgressRunner& r, int& c, QString& m) {
                QString serverPath;
                return r.UnpinItemById(util, 0, 0, serverPath, c, m);
            }},
        {"rollback", 93, "Rollbacking " + util + "...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.Rollback(util, 0, 0, 1, QString(), c, m);
            }},
        {"save comment", 515, "Saving comment...",
            [&](CProgressRunner& r, int& c, QString& m) {
                return r.SaveComment(1, QStringLiteral("A better comment"), c, m);
            },
            true},
        {"set file type", 82, "Setting file type...",
            [&](CProgressRunner& r, int& c, QString& m) { return r.SetFileType(util, 0, 0, 1, c, m); }},
        {"add to label", 102, "Adding items to label...",
            [&](CProgressRunner& r, int& c, QString& m) {
                // Built anew on each call, so a result or message stored in the row by one pass
                // cannot carry over into the next.
                CLabelAddItemArray added {{util, 0, 0, 1, 0, QString()}};
                return r.AddItemsToLabel(1, IdOf(QStringLiteral("$/Sample")), added, c, m);
            },
            true},
        {"change version in label", 104, "Changing file version in label...",
            [&](CProgressRunner& r, int& c, QString& m) {
                // Has to stay above the removal row, which takes util.h out of the same label.
                return r.ChangeFileVersionInLabel(1, IdOf(util), 1, c, m);
            }},
        {"remove from label", 103, "Deleting items from label ...: ",
            [&](CProgressRunner& r, int& c, QString& m) {
                // Removal names the item by id, where adding named it by path. Removing the same
                // id again would be refused, as the next test shows.
                CLabelRemoveItemArray removed {{IdOf(util), 0, QString()}};
                return r.DeleteItemsFromLabel(1, removed, c, m);
            },
            true},
        // The deletions last: the cases above use the label.
        {"delete label", 106, "Deleting label ...: ",
            [&](CProgressRunner& r, int& c, QString& m) { return r.DeleteLabel(1, c, m); }},
        {"delete shelveset", 519, "Deleting shelve ...: ",
            [&](CProgressRunner& r, int& c, QString& m) { return r.DeleteShelveset(1, c, m); }},
    };
    struct Outcome
    {
        const char* name;
        std::optional<Fault> fault;
    };
    // A template with command 0. The loop copies it and fills in the command of the row being run.
    Fault refusal = Fault::Make(Fault::Kind::Refuse, 0);
    // An unusual code, so that finding it in the return value shows that the server's own code was
    // passed through unchanged.
    refusal.result = 12345;
    refusal.message = QStringLiteral("Refused by the test");
    for (const RequestCase& c : cases) {
        // Success goes first, so each request does its real work before the two failing passes of
        // the same row.
        for (const char* outcome : {"success", "refusal", "cut reply"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + outcome);
            // Removes what the previous pass injected. Otherwise the success pass of a row could
            // start with the cut reply of the row before it.
            Server().ClearFaults();
            // The std::string makes this a comparison of characters. Two const char pointers would
            // be compared by address.
            if (outcome == std::string("refusal")) {
                Fault f = refusal;
                f.command = c.command;
                Server().InjectFault(f);
            } else if (outcome == std::string("cut reply")) {
                Fault f = Fault::Make(Fault::Kind::TruncatedField, c.command);
                f.bytes = 3;
                Server().InjectFault(f);
            }
            m_output.lines.clear();
            int cancelled = 0;
            QString message;
            const int result = c.run(*m_runner, cancelled, message);
            // Requires a title and a separate result line. It is an ASSERT because front() and
            // back() below are undefined on an empty vector.
            ASSERT_GE(m_output.lines.size(), 2u);
            // The title comes first with flag 1 in the failing passes too, since it is written
            // before the outcome is known.
            EXPECT_EQ(m_output.lines.front(), std::make_pair(c.title, 1));
            const StatusLine last = m_output.lines.back();
            if (outcome == std::string("success")) {
                EXPECT_EQ(result, 0) << message.toStdString();
                EXPECT_EQ(last.second, 1);
                // For the pin row this is the returned message; for the shelvesets row it is the
                // completed text.
                EXPECT_EQ(last.first, c.completedOnSuccess ? OperationText::Completed() : message);
            } else {
                EXPECT_NE(result, 0);
                // A failed run must end with the same text it returns to the caller, flagged as an
                // error.
                EXPECT_EQ(last, std::make_pair(message, 0));
                if (outcome == std::string("refusal")) {
                    // The exact code is known just for the refusal. A cut reply need only give
                    // something other than 0.
                    EXPECT_EQ(result, 12345);
                }
            }
        }
    }
    Server().ClearFaults();
    // The rights are the OR of the reply's two words; a refusal leaves the caller's value.
    EXPECT_EQ(rights & 0x7, 0x7);
    // A value that differs from what the successful run left and from 0, so both a fresh write and
    // a reset would show.
    rights = -7;
    refusal.command = 96;
    Server().InjectFault(refusal);
    int cancelled = 0;
    QString message;
    EXPECT_EQ(m_runner->GetItemAccessRights(util, 0, 0, rights, cancelled, message), 12345);
    EXPECT_EQ(rights, -7);
}

// A refusal of one row does not stop the others. The run returns ItemsFailed, each row holds its
// own result and message, and the closing line gives the count.
TEST_F(RequestOperationsTest, ARefusedLabelRowIsAnErrorLineAndFailsTheRun)
{
    const QString missing = QStringLiteral("$/Sample/src/missing.h");
    // The first path exists and the second does not, so exactly one of the two rows is refused.
    CLabelAddItemArray added {{kUtil, 0, 0, 1, 0, QString()}, {missing, 0, 0, 1, 0, QString()}};
    int cancelled = 0;
    QString message;
    EXPECT_EQ(m_runner->AddItemsToLabel(1, IdOf(QStringLiteral("$/Sample")), added, cancelled, message),
        OperationResult::ItemsFailed);
    ASSERT_NE(added[1].result, 0);
    EXPECT_EQ(added[0].result, 0);
    // The expected line is put together from the row's stored message, so the text shown and the
    // text kept for the caller must agree.
    EXPECT_TRUE(HasLine(
        QStringLiteral("Adding ") + missing + QStringLiteral(" to label ... : ") + added[1].message, 0));
    EXPECT_TRUE(HasLine(
        QStringLiteral("Adding ") + kUtil + QStringLiteral(" to label ... : ") + added[0].message, 1));
    // The count is of failed rows out of rows given: one refused out of two gives "1 of 2".
    const QString addClosing = QStringLiteral("Add items to label failed: 1 of 2 items failed");
    EXPECT_EQ(m_output.lines.back(), std::make_pair(addClosing, 0));
    EXPECT_EQ(message, addClosing);

    // Taking the same item out twice: the second row is refused.
    m_output.lines.clear();
    // The first row succeeds because util.h was put into label 1 just above. By the time the
    // second is handled, the item has gone.
    CLabelRemoveItemArray removed {{IdOf(kUtil), 0, QString()}, {IdOf(kUtil), 0, QString()}};
    EXPECT_EQ(m_runner->DeleteItemsFromLabel(1, removed, cancelled, message), OperationResult::ItemsFailed);
    EXPECT_EQ(removed[0].result, 0);
    ASSERT_NE(removed[1].result, 0);
    EXPECT_TRUE(HasLine(removed[1].message, 0));
    EXPECT_EQ(m_output.lines.back(),
        std::make_pair(QStringLiteral("Delete items from label failed: 1 of 2 items failed"), 0));
}

// Pinning with version 0 leaves serverVersion alone but takes other fields from the reply.
// Unpinning takes the version as well.
TEST_F(RequestOperationsTest, PinAtTheLatestVersionKeepsTheCachedVersionAndUnpinTakesTheReplys)
{
    CCachedFileInfo before = Cached(kUtil);
    // The cached record is made wrong on purpose: 77 is not the server's version, which the unpin
    // later shows to be 1. If the pin copied the reply's version, the 77 would be lost.
    before.serverVersion = 77;
    // With 0 here, a correct size after the pin can have come just from the reply.
    before.size = 0;
    Session().GetDirectoryCache().SetFileRecordByPath(kUtil, before);
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->PinItem(kUtil, 0, 0, 0, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(Cached(kUtil).serverVersion, 77u);
    // Twelve characters plus the carriage return and line feed make 14 bytes, so the line ending
    // counts towards the size.
    EXPECT_EQ(Cached(kUtil).size, static_cast<uint64_t>(QByteArray("#pragma once\r\n").size()));
    EXPECT_EQ(Cached(kUtil).name, QStringLiteral("util.h"));
    ASSERT_EQ(m_runner->UnpinItem(kUtil, 0, 0, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(Cached(kUtil).serverVersion, 1u);
    // A refused pin changes nothing.
    before = Cached(kUtil);
    // Matches the pin by path, request 83. The code 7 must come back as the result.
    Fault refusal = Fault::Make(Fault::Kind::Refuse, 83);
    refusal.result = 7;
    Server().InjectFault(refusal);
    // This call asks for version 1 instead of 0, so a cache update made before the reply was
    // checked could show in the record.
    EXPECT_EQ(m_runner->PinItem(kUtil, 0, 0, 1, cancelled, message), 7);
    EXPECT_EQ(Cached(kUtil).remoteDate, before.remoteDate);
    EXPECT_EQ(Cached(kUtil).serverVersion, before.serverVersion);
}

// These refusals are decided from the name and the cache, with no rename request sent. Each still
// writes an error line and returns its own code.
TEST_F(RequestOperationsTest, RenameRefusesControlNamesMissingFilesAndTakenNamesBeforeSending)
{
    struct Case
    {
        const char* name;
        QString path;
        QString newName;
        int expected;
        QString line;
    };
    // The last two rows separate two clashes: the file's own name in the same spelling, and
    // another file's name in different case. MAIN.cpp is taken because main.cpp exists, so names
    // are compared without regard to case.
    const std::vector<Case> cases {
        {"control file", kUtil, QStringLiteral("VSSVER.scc"), OperationResult::ControlFile,
            QStringLiteral(
                "The VSSVER.scc is a Vortelian Brimvault Keystead local cache file and can not be added")},
        {"not cached", QStringLiteral("$/Sample/src/none.h"), QStringLiteral("x.h"),
            OperationResult::NotFound, QStringLiteral("File $/Sample/src/none.h does not exist")},
        {"same name", kUtil, QStringLiteral("util.h"), OperationResult::NameExists,
            QStringLiteral("File util.h exists already")},
        {"taken", kUtil, QStringLiteral("MAIN.cpp"), OperationResult::NameExists,
            QStringLiteral("File MAIN.cpp exists already")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the request count, so that the check for 0 below speaks of this row alone.
        Server().ClearRecords();
        m_output.lines.clear();
        int cancelled = 0;
        QString message;
        EXPECT_EQ(m_runner->RenameFile(c.path, 0, 0, c.newName, cancelled, message), c.expected);
        EXPECT_TRUE(HasLine(c.line, 0));
        // Request 6 is the rename. None may have reached the server.
        EXPECT_EQ(Requests(6), 0);
    }
    // A change of case only is sent, and the cache follows.
    int cancelled = 0;
    QString message;
    // UTIL.h equals util.h when case is ignored, so a plain clash check would refuse it. The
    // file's own record must not count as a clash when the spelling differs.
    ASSERT_EQ(m_runner->RenameFile(kUtil, 0, 0, QStringLiteral("UTIL.h"), cancelled, message), 0)
        << message.toStdString();
    EXPECT_NE(
        Session().GetDirectoryCache().FindFile(QStringLiteral("$/Sample/src"), QStringLiteral("UTIL.h")),
        nullptr);
    // The last loop pass cleared the records and sent no rename, so the single request counted
    // here is this one.
    EXPECT_EQ(Requests(6), 1);
}

// LabelItems sorts the caller's array in place, so after the call an index no longer means the row
// the caller put there.
TEST_F(RequestOperationsTest, LabelRowsAreSentAndReportedInPathOrder)
{
    // Given out of order: util.h, README.txt, main.cpp. By path, README.txt comes first, then
    // src/main.cpp, then src/util.h.
    CLabelTargetItemArray rows {{kUtil, 0, 0, 0, 0, QString()},
        {QStringLiteral("$/Sample/README.txt"), 0, 0, 0, 0, QString()}, {kMain, 0, 0, 0, 0, QString()}};
    int cancelled = 0;
    QString message;
    ASSERT_EQ(m_runner->LabelItems(rows, QStringLiteral("L1"), QString(), cancelled, message), 0)
        << message.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, QStringLiteral("$/Sample/README.txt"));
    EXPECT_EQ(rows[1].path, kMain);
    EXPECT_EQ(rows[2].path, kUtil);
    // A title, three rows and a closing line make five. Index 1 is therefore the first row and
    // index 3 the third.
    ASSERT_GE(m_output.lines.size(), 5u);
    EXPECT_TRUE(m_output.lines[1].first.startsWith(QStringLiteral("Labeling $/Sample/README.txt... : ")));
    EXPECT_TRUE(m_output.lines[3].first.startsWith(QStringLiteral("Labeling ") + kUtil));
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));
}

// A row the server refuses is an error line, and the run closes with the count of such rows.
TEST_F(RequestOperationsTest, ALabelRowTheServerRefusesIsAnErrorLineAndFailsTheRun)
{
    // The 99 asks for a version that util.h does not have; the other two rows give 0 and are
    // accepted.
    CLabelTargetItemArray rows {{kUtil, 0, 0, 99, 0, QString()},
        {QStringLiteral("$/Sample/README.txt"), 0, 0, 0, 0, QString()}, {kMain, 0, 0, 0, 0, QString()}};
    int cancelled = 0;
    QString message;
    EXPECT_EQ(m_runner->LabelItems(rows, QStringLiteral("L1"), QString(), cancelled, message),
        OperationResult::ItemsFailed);
    const QString closing = QStringLiteral("Label items failed: 1 of 3 items failed");
    EXPECT_EQ(message, closing);
    ASSERT_EQ(rows.size(), 3u);
    // The refused row was passed in at index 0, but sorting by path moves util.h to index 2.
    EXPECT_NE(rows[2].result, 0);
    EXPECT_TRUE(HasLine(QStringLiteral("Labeling ") + kUtil + QStringLiteral("... : Version 99 of ") + kUtil
            + QStringLiteral(" does not exist."),
        0));
    // main.cpp is still labelled and reported as completed although another row of the run fails.
    EXPECT_TRUE(HasLine(QStringLiteral("Labeling ") + kMain + QStringLiteral("... : Completed"), 1));
    ASSERT_FALSE(m_output.lines.empty());
    EXPECT_EQ(m_output.lines.back(), std::make_pair(closing, 0));
    // The closing error line takes the place of the completed line; the two must not both appear.
    EXPECT_FALSE(HasLine(OperationText::Completed(), 1));
}

// Both operations must add a record for the new path to the cached target project without another
// refresh, and that record must carry the id of the new path.
TEST_F(RequestOperationsTest, SharedAndBranchedCopiesEnterTheTargetProjectInTheCache)
{
    const QString docs = QStringLiteral("$/Docs");
    int cancelled = 0;
    QString message;
    // SetUp refreshed just $/Sample, so the target project has to be brought into the cache before
    // copies can be entered there.
    ASSERT_EQ(Refresh(docs, 0), 0);
    m_output.lines.clear();
    // The file list and the list of numbers after it run in parallel, one entry for each source
    // file.
    ASSERT_EQ(m_runner->ShareFiles(docs, IdOf(docs), 1, 0, {kUtil}, {0}, 0, QString(), cancelled, message), 0)
        << message.toStdString();
    const QString sharedPath = QStringLiteral("$/Docs/util.h");
    ASSERT_NE(Session().GetDirectoryCache().FindFileByPath(sharedPath), nullptr);
    EXPECT_EQ(Cached(sharedPath).itemId, IdOf(sharedPath));
    EXPECT_TRUE(HasLine(QStringLiteral("Sharing ") + kUtil + QStringLiteral("... : Completed"), 1));
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));

    // Taken before the branch, so the checks below can tell the new file's id from the source's.
    const uint64_t sourceId = IdOf(kMain);
    // The 42 is the size given by the caller, and it must turn up in the cached record of the
    // branched file.
    ASSERT_EQ(m_runner->BranchSharedFiles(
                  kMain, sourceId, 1, 1, docs, IdOf(docs), 1, QString(), 42, 5, 6, cancelled, message),
        0)
        << message.toStdString();
    const QString branchedPath = QStringLiteral("$/Docs/main.cpp");
    ASSERT_NE(Session().GetDirectoryCache().FindFileByPath(branchedPath), nullptr);
    EXPECT_EQ(Cached(branchedPath).itemId, IdOf(branchedPath));
    // A branch is an item of its own, so its record must not reuse the source's id.
    EXPECT_NE(Cached(branchedPath).itemId, sourceId);
    EXPECT_EQ(Cached(branchedPath).size, 42u);
    // The source's record in $/Sample keeps its id; branching adds a record and does not move the
    // old one.
    EXPECT_EQ(Cached(kMain).itemId, sourceId);
}

// A file the server refused makes the run fail with the count; a deploy of every file ends completed.
TEST_F(RequestOperationsTest, DeployWritesALinePerServerMessageThenItsClosingLine)
{
    // Deploying needs a web project record for the path. One is added for $/Sample alone, which
    // the last deploy of this test relies on.
    Server().EditRepository([](testserver::Repository& repo) {
        testserver::WebProjectRecord web;
        web.projectPath = QStringLiteral("$/Sample");
        web.deployText = QStringLiteral("ftp://web/site");
        repo.webProjects.push_back(web);
    });
    const QString missing = QStringLiteral("$/Sample/src/gone.h");
    int cancelled = 0;
    QString message;
    // One file that exists and one that does not, so the run is a partial failure and returns
    // ItemsFailed.
    ASSERT_EQ(m_runner->DeployItem(QStringLiteral("$/Sample"), QStringLiteral("ftp://web/site"),
                  {kUtil, missing}, {0, 0}, 1, QString(), QString(), 0, cancelled, message),
        OperationResult::ItemsFailed)
        << message.toStdString();
    // Gathers the lines with their flags into one text, so that a wrong count prints what was
    // written.
    QString shown;
    for (const StatusLine& line : m_output.lines)
        shown += line.first + QStringLiteral(" (") + QString::number(line.second) + QStringLiteral(")\n");
    // The five are the title, one line for each of the two files, the server's summary and the
    // closing line. The ASSERT also guards the indexing below.
    ASSERT_EQ(m_output.lines.size(), 5u) << shown.toStdString();
    EXPECT_EQ(m_output.lines[0], std::make_pair(QStringLiteral("Deploying $/Sample..."), 1));
    EXPECT_EQ(m_output.lines[1], std::make_pair(QStringLiteral("Deploying ") + kUtil, 1));
    EXPECT_EQ(m_output.lines[2].second, 0);
    // The summary counts the files that got through, 1 of the 2, and stays an ordinary line even
    // though the run as a whole fails.
    EXPECT_EQ(m_output.lines[3], std::make_pair(QStringLiteral("1 file(s) deployed to ftp://web/site"), 1));
    EXPECT_EQ(m_output.lines[4], std::make_pair(QStringLiteral("Deploy failed: 1 of 2 files failed"), 0));
    EXPECT_EQ(message, m_output.lines[4].first);

    // Drops the lines of the failed run, so the last line checked next must come from the new one.
    m_output.lines.clear();
    ASSERT_EQ(m_runner->DeployItem(QStringLiteral("$/Sample"), QStringLiteral("ftp://web/site"), {kUtil}, {0},
                  1, QString(), QString(), 0, cancelled, message),
        0)
        << message.toStdString();
    EXPECT_EQ(m_output.lines.back(), std::make_pair(OperationText::Completed(), 1));

    m_output.lines.clear();
    // $/Docs was given no web project record, so the whole request fails. The error line then
    // holds the returned message, with no count of files.
    EXPECT_NE(m_runner->DeployItem(QStringLiteral("$/Docs"), QStringLiteral("ftp://web/site"), {}, {}, 1,
                  QString(), QString(), 0, cancelled, message),
        0);
    EXPECT_EQ(m_output.lines.back(), std::make_pair(message, 0));
}

} // namespace

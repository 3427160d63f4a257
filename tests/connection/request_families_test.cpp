// Every request of the account, item change, share and branch, history, label and shelveset families
// against the test server: it succeeds on the sample repository, passes a refusal on unchanged, and
// refuses a cut reply cleanly (connection dropped, session free, the next request reconnects); after a
// refusal or a cut reply the outputs are as the caller made them.
#include "request_test_support.h"
#include "tests/server/sample_repository.h"
#include "tests/server/server_results.h"

#include <functional>
#include <string>
#include <type_traits>

namespace {

using testserver::Fault;

struct Ids
{
    uint64_t guide, sample, readme, guideKey;
};

// What a request's outputs hold, described before and after the call, so that a refused request can
// be seen to leave them as the caller made them: numbers and texts by value, lists by their entries,
// and the fields of rows a request fills in (result, message, version, value, size, text).
class Outputs
{
public:
    template<class... T> void Before(const T&... values)
    {
        m_before = (Describe(values) + ... + std::string());
    }
    template<class... T> void After(const T&... values)
    {
        m_after = (Describe(values) + ... + std::string());
    }
    const std::string& BeforeText() const { return m_before; }
    const std::string& AfterText() const { return m_after; }

private:
    template<class T> static std::string Describe(const T& value)
    {
        if constexpr (std::is_arithmetic_v<T>) {
            return std::to_string(value) + ';';
        } else if constexpr (std::is_same_v<T, QString>) {
            return '"' + value.toStdString() + "\";";
        } else if constexpr (requires {
                                 value.begin();
                                 value.end();
                             }) {
            std::string text = "[";
            for (const auto& entry : value)
                text += Describe(entry);
            return text + "];";
        } else {
            std::string text = "{";
            if constexpr (requires { value.result; })
                text += Describe(value.result);
            if constexpr (requires { value.message; })
                text += Describe(value.message);
            if constexpr (requires { value.version; })
                text += Describe(value.version);
            if constexpr (requires { value.value; })
                text += Describe(value.value);
            if constexpr (requires { value.size; })
                text += Describe(value.size);
            if constexpr (requires { value.text; })
                text += Describe(value.text);
            return text + "};";
        }
    }

    std::string m_before;
    std::string m_after;
};

using Call = std::function<int(CClientSession&, const Ids&, int&, QString&, Outputs&)>;

// Runs a request with its outputs described before and after it.
template<class Request, class... T> int Recorded(Outputs& o, Request request, T&... outputs)
{
    o.Before(outputs...);
    const int rc = request();
    o.After(outputs...);
    return rc;
}
struct RequestCase
{
    const char* name;
    int32_t command;
    Call call;
};

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

template<class Row> std::vector<Row> OneRow(const char* path, uint64_t id = 0)
{
    Row row;
    row.path = S(path);
    row.itemId = id;
    row.idFlag = id != 0;
    return {row};
}

const RequestCase Cases[] = {
    {"ChangePassword", 4,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            return Recorded(o, [&] { return s.ChangePassword(S("pw2"), c, m); });
        }},
    {"GetWebProjects", 34,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CWebProjectEntryArray e;
            return Recorded(
                o, [&] { return s.GetWebProjects(e, c, m); }, e);
        }},
    {"GetAllUsers", 43,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            QStringList u;
            return Recorded(
                o, [&] { return s.GetAllUsers(u, c, m); }, u);
        }},
    {"GetLoginInfo", 121,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CLoginLogEntryArray l;
            return Recorded(
                o, [&] { return s.GetLoginInfo(l, c, m); }, l);
        }},
    {"DeployItem", 514,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            CDeployLineArray lines;
            return Recorded(
                o,
                [&] {
                    return s.DeployItem(S("$/Sample"), S("ftp://web:hunter2@ftp.example.test/site"),
                        {S("$/Sample/README.txt")}, {ids.readme}, true, {}, {}, false, lines, c, m);
                },
                lines);
        }},
    {"SaveComment", 515,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            return Recorded(o, [&] { return s.SaveComment(ids.guideKey, S("new"), c, m); });
        }},
    {"CreateProject", 5,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            uint64_t id = 0;
            int exists = 0;
            return Recorded(
                o,
                [&] { return s.CreateProject(S("$/Sample"), 0, false, S("lib"), S("c"), id, exists, c, m); },
                id, exists);
        }},
    {"RenameItem", 6,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            uint64_t v = 0;
            QStringList p;
            return Recorded(
                o, [&] { return s.RenameItem(S("$/Sample/README.txt"), 0, false, S("R.txt"), v, p, c, m); },
                v, p);
        }},
    {"MoveItem", 7,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto rows = OneRow<CItemRequestRow>("$/Sample/README.txt");
            return Recorded(
                o, [&] { return s.MoveItem(S("$/Docs"), 0, false, rows, S("c"), c, m); }, rows);
        }},
    {"UndoCheckOut", 38,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            auto rows = OneRow<CCheckInUndoRow>("$/Sample/README.txt", ids.readme);
            int zeroed = 5; // set to 0 as the request starts, whatever its outcome
            QStringList p;
            return Recorded(
                o, [&] { return s.UndoCheckOut(rows, zeroed, p, c, m); }, rows, p);
        }},
    {"SetFileType", 82,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            return Recorded(
                o, [&] { return s.SetFileType(S("$/Sample/README.txt"), 0, false, false, c, m); });
        }},
    {"PinItem", 83,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            QString p;
            uint64_t a = 0, b = 0, z = 0;
            int t = 0;
            return Recorded(
                o, [&] { return s.PinItem(S("$/Docs/guide.txt"), 0, false, 1, p, a, b, z, t, c, m); }, p, a,
                b, z, t);
        }},
    {"UnpinItem", 84,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            QString p, users;
            uint64_t v = 0, a = 0, b = 0, z = 0;
            int t = 0;
            QStringList paths;
            return Recorded(
                o,
                [&] {
                    return s.UnpinItem(S("$/Docs/guide.txt"), 0, false, v, p, a, b, z, t, users, paths, c, m);
                },
                p, users, v, a, b, z, t, paths);
        }},
    {"PurgeItem", 85,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto rows = OneRow<CPurgeItemRow>("$/Sample/old.txt");
            return Recorded(
                o, [&] { return s.PurgeItem(rows, c, m); }, rows);
        }},
    {"DeleteItem", 86,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto rows = OneRow<CItemRequestRow>("$/Sample/README.txt");
            return Recorded(
                o, [&] { return s.DeleteItem(rows, false, c, m); }, rows);
        }},
    {"RecoverItem", 87,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto rows = OneRow<CRecoverItemRow>("$/Sample/old.txt");
            return Recorded(
                o, [&] { return s.RecoverItem(rows, c, m); }, rows);
        }},
    {"PinItemById", 109,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            QString p;
            uint64_t a = 0, b = 0, z = 0, v = 0;
            int t = 0;
            return Recorded(
                o, [&] { return s.PinItemById(ids.guide, 1, p, a, b, z, t, v, c, m); }, p, a, b, z, v, t);
        }},
    {"Rollback", 93,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            QStringList p;
            return Recorded(
                o, [&] { return s.Rollback(S("$/Docs/guide.txt"), 0, false, 1, S("back"), p, c, m); }, p);
        }},
    {"ShareFiles", 89,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto items = OneRow<CShareFileItem>("$/Sample/README.txt");
            QStringList p;
            return Recorded(
                o, [&] { return s.ShareFiles(items, S("$/Docs"), 0, false, false, S("c"), p, c, m); }, items,
                p);
        }},
    {"BranchFiles", 90,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto items = OneRow<CBranchFileItem>("$/Sample/README.txt");
            QStringList p;
            return Recorded(
                o, [&] { return s.BranchFiles(items, S("c"), p, c, m); }, items, p);
        }},
    {"BranchItem", 91,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            uint64_t v = 0;
            return Recorded(
                o,
                [&] {
                    return s.BranchItem(
                        S("$/Sample/README.txt"), 0, false, {}, 0, S("$/Docs"), 0, false, S("c"), v, c, m);
                },
                v);
        }},
    {"ShareItem", 97,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            QStringList p;
            return Recorded(
                o,
                [&] {
                    return s.ShareItem(S("$/Sample/src"), 0, false, S("src"), S("$/Docs"), 0, false, true,
                        false, {}, p, c, m);
                },
                p);
        }},
    {"BranchProject", 98,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            QStringList p;
            return Recorded(
                o, [&] { return s.BranchProject(S("$/Sample"), 0, false, true, {}, p, c, m); }, p);
        }},
    {"BranchTo", 108,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            return Recorded(
                o, [&] { return s.BranchTo(1, ids.sample, S("$/Docs"), S("Rel"), 0, false, {}, c, m); });
        }},
    {"GetFileHistory", 32,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            int extra = 0;
            CHistoryEntryArray e;
            return Recorded(
                o,
                [&] {
                    return s.GetFileHistory(
                        S("$/Docs/guide.txt"), 0, false, {}, 0xE49FF, false, {}, {}, 0, extra, e, c, m, 0, 0);
                },
                extra, e);
        }},
    {"GetProjectHistory", 33,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CHistoryEntryArray e;
            return Recorded(
                o,
                [&] {
                    return s.GetProjectHistory(
                        S("$/Sample"), 0, false, true, {}, {}, {}, 0xE49FF, false, {}, {}, 0, e, c, m, 0, 0);
                },
                e);
        }},
    {"GetProjectHistoryByDate", 42,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CHistoryEntryArray e;
            return Recorded(
                o, [&] { return s.GetProjectHistoryByDate(S("$/"), 0, false, 0, e, c, m, 0, 0); }, e);
        }},
    {"GetItemLabels", 100,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CLabelRecordArray l;
            return Recorded(
                o, [&] { return s.GetItemLabels(S("$/Sample/README.txt"), 0, false, l, c, m); }, l);
        }},
    {"GetItemLabelsEx", 113,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CLabelRecordArray l;
            return Recorded(
                o, [&] { return s.GetItemLabelsEx(S("$/Sample"), 0, false, true, true, true, l, c, m); }, l);
        }},
    {"GetProjectByLabel", 101,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            CServerItemInfoArray items;
            QString text;
            return Recorded(
                o, [&] { return s.GetProjectByLabel(1, ids.sample, items, text, c, m); }, items, text);
        }},
    {"AddItemsToLabel", 102,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto items = OneRow<CLabelAddItem>("$/Sample/README.txt");
            return Recorded(
                o, [&] { return s.AddItemsToLabel(1, 0, items, c, m); }, items);
        }},
    {"DeleteItemsFromLabel", 103,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            CLabelRemoveItemArray items(1);
            items[0].itemId = ids.sample;
            return Recorded(
                o, [&] { return s.DeleteItemsFromLabel(1, items, c, m); }, items);
        }},
    {"ChangeFileVersionInLabel", 104,
        [](CClientSession& s, const Ids& ids, int& c, QString& m, Outputs& o) {
            return Recorded(o, [&] { return s.ChangeFileVersionInLabel(1, ids.sample, 2, c, m); });
        }},
    {"LabelItems", 105,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            auto targets = OneRow<CLabelTargetItem>("$/Sample/README.txt");
            return Recorded(
                o, [&] { return s.LabelItems(targets, S("L"), S("c"), c, m); }, targets);
        }},
    {"DeleteLabel", 106,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            return Recorded(o, [&] { return s.DeleteLabel(1, c, m); });
        }},
    {"RenameLabel", 107,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            return Recorded(o, [&] { return s.RenameLabel(1, S("R"), c, m); });
        }},
    {"GetShelvesets", 517,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            CShelvesetRecordArray sets;
            return Recorded(
                o, [&] { return s.GetShelvesets(S("alice"), sets, c, m); }, sets);
        }},
    {"DeleteShelveset", 519,
        [](CClientSession& s, const Ids&, int& c, QString& m, Outputs& o) {
            return Recorded(o, [&] { return s.DeleteShelveset(1, c, m); });
        }},
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.name;
}

class RequestFamiliesTest : public RequestsFixture, public ::testing::WithParamInterface<RequestCase>
{
protected:
    int Run(int& cancelled, QString& message)
    {
        return GetParam().call(
            Session(), {m_guide, m_sample, m_readme, m_guideKey}, cancelled, message, m_outputs);
    }

    Outputs m_outputs;
};

TEST_P(RequestFamiliesTest, SucceedsAgainstItsHandler)
{
    StartAndOpen();
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Run(cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(message, QStringLiteral("Completed"));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(Server().ReceivedCommands(), std::vector<int32_t> {GetParam().command});
    EXPECT_FALSE(Session().IsBusy());
}

TEST_P(RequestFamiliesTest, PassesARefusalOnUnchanged)
{
    StartAndOpen();
    Server().InjectFault(
        Fault::RefuseWith(GetParam().command, 4711, QStringLiteral("Access denied to $/Sample.")));
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Run(cancelled, message), 4711);
    EXPECT_EQ(message, QStringLiteral("Access denied to $/Sample."));
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(m_outputs.AfterText(), m_outputs.BeforeText()) << "a refused request changed its outputs";
    EXPECT_TRUE(Session().IsConnected()) << "a refusal keeps the connection";
    EXPECT_FALSE(Session().IsBusy());
}

TEST_P(RequestFamiliesTest, CutReplyIsMalformedAndTheNextRequestReconnects)
{
    StartAndOpen();
    Server().InjectFault(Fault::Truncate(GetParam().command, 1));
    int cancelled = -1;
    QString message;
    EXPECT_EQ(Run(cancelled, message), SessionResult::MalformedReply);
    EXPECT_EQ(message, QStringLiteral("Malformed reply from server"));
    EXPECT_EQ(m_outputs.AfterText(), m_outputs.BeforeText()) << "a cut reply changed the outputs";
    EXPECT_FALSE(Session().IsConnected());
    EXPECT_FALSE(Session().IsBusy());
    QStringList users;
    if (GetParam().command == 4) {
        // The server took the new password, but the client never learnt it: it keeps the old one.
        EXPECT_EQ(Session().GetAllUsers(users, cancelled, message), testserver::results::BadLogin);
        return;
    }
    ASSERT_EQ(Session().GetAllUsers(users, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(users.size(), qsizetype(std::size(testserver::SampleAccounts)));
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestFamiliesTest, ::testing::ValuesIn(Cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

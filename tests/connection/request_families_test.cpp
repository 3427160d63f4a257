// Every request of the account, item change, share and branch, history, label and shelveset families
// against the test server: it succeeds on the sample repository, passes a refusal on unchanged, and
// refuses a cut reply cleanly (connection dropped, session free, the next request reconnects).
#include "request_test_support.h"
#include "tests/server/server_results.h"

#include <functional>

namespace {

using testserver::Fault;

struct Ids
{
    uint64_t guide, sample, readme, guideKey;
};

using Call = std::function<int(CClientSession&, const Ids&, int&, QString&)>;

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
        [](CClientSession& s, const Ids&, int& c, QString& m) { return s.ChangePassword(S("pw2"), c, m); }},
    {"GetWebProjects", 34,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CWebProjectEntryArray e;
            return s.GetWebProjects(e, c, m);
        }},
    {"GetAllUsers", 43,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            QStringList u;
            return s.GetAllUsers(u, c, m);
        }},
    {"GetLoginInfo", 121,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CLoginLogEntryArray l;
            return s.GetLoginInfo(l, c, m);
        }},
    {"DeployItem", 514,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            CDeployLineArray lines;
            return s.DeployItem(S("$/Sample"), S("ftp://web:hunter2@ftp.example.test/site"),
                {S("$/Sample/README.txt")}, {ids.readme}, true, {}, {}, false, lines, c, m);
        }},
    {"SaveComment", 515,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            return s.SaveComment(ids.guideKey, S("new"), c, m);
        }},
    {"CreateProject", 5,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            uint64_t id = 0;
            int exists = 0;
            return s.CreateProject(S("$/Sample"), 0, false, S("lib"), S("c"), id, exists, c, m);
        }},
    {"RenameItem", 6,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            uint64_t v = 0;
            QStringList p;
            return s.RenameItem(S("$/Sample/README.txt"), 0, false, S("R.txt"), v, p, c, m);
        }},
    {"MoveItem", 7,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto rows = OneRow<CItemRequestRow>("$/Sample/README.txt");
            return s.MoveItem(S("$/Docs"), 0, false, rows, S("c"), c, m);
        }},
    {"UndoCheckOut", 38,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            auto rows = OneRow<CCheckInUndoRow>("$/Sample/README.txt", ids.readme);
            int zeroed = 5;
            QStringList p;
            return s.UndoCheckOut(rows, zeroed, p, c, m);
        }},
    {"SetFileType", 82,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            return s.SetFileType(S("$/Sample/README.txt"), 0, false, false, c, m);
        }},
    {"PinItem", 83,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            QString p;
            uint64_t a = 0, b = 0, z = 0;
            int t = 0;
            return s.PinItem(S("$/Docs/guide.txt"), 0, false, 1, p, a, b, z, t, c, m);
        }},
    {"UnpinItem", 84,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            QString p, users;
            uint64_t v = 0, a = 0, b = 0, z = 0;
            int t = 0;
            QStringList paths;
            return s.UnpinItem(S("$/Docs/guide.txt"), 0, false, v, p, a, b, z, t, users, paths, c, m);
        }},
    {"PurgeItem", 85,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto rows = OneRow<CPurgeItemRow>("$/Sample/old.txt");
            return s.PurgeItem(rows, c, m);
        }},
    {"DeleteItem", 86,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto rows = OneRow<CItemRequestRow>("$/Sample/README.txt");
            return s.DeleteItem(rows, false, c, m);
        }},
    {"RecoverItem", 87,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto rows = OneRow<CRecoverItemRow>("$/Sample/old.txt");
            return s.RecoverItem(rows, c, m);
        }},
    {"PinItemById", 109,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            QString p;
            uint64_t a = 0, b = 0, z = 0, v = 0;
            int t = 0;
            return s.PinItemById(ids.guide, 1, p, a, b, z, t, v, c, m);
        }},
    {"Rollback", 93,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            QStringList p;
            return s.Rollback(S("$/Docs/guide.txt"), 0, false, 1, S("back"), p, c, m);
        }},
    {"ShareFiles", 89,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto items = OneRow<CShareFileItem>("$/Sample/README.txt");
            QStringList p;
            return s.ShareFiles(items, S("$/Docs"), 0, false, false, S("c"), p, c, m);
        }},
    {"BranchFiles", 90,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto items = OneRow<CBranchFileItem>("$/Sample/README.txt");
            QStringList p;
            return s.BranchFiles(items, S("c"), p, c, m);
        }},
    {"BranchItem", 91,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            uint64_t v = 0;
            return s.BranchItem(
                S("$/Sample/README.txt"), 0, false, {}, 0, S("$/Docs"), 0, false, S("c"), v, c, m);
        }},
    {"ShareItem", 97,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            QStringList p;
            return s.ShareItem(
                S("$/Sample/src"), 0, false, S("src"), S("$/Docs"), 0, false, true, false, {}, p, c, m);
        }},
    {"BranchProject", 98,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            QStringList p;
            return s.BranchProject(S("$/Sample"), 0, false, true, {}, p, c, m);
        }},
    {"BranchTo", 108,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            return s.BranchTo(1, ids.sample, S("$/Docs"), S("Rel"), 0, false, {}, c, m);
        }},
    {"GetFileHistory", 32,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            int extra = 0;
            CHistoryEntryArray e;
            return s.GetFileHistory(
                S("$/Docs/guide.txt"), 0, false, {}, 0xE49FF, false, {}, {}, 0, extra, e, c, m, 0, 0);
        }},
    {"GetProjectHistory", 33,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CHistoryEntryArray e;
            return s.GetProjectHistory(
                S("$/Sample"), 0, false, true, {}, {}, {}, 0xE49FF, false, {}, {}, 0, e, c, m, 0, 0);
        }},
    {"GetProjectHistoryByDate", 42,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CHistoryEntryArray e;
            return s.GetProjectHistoryByDate(S("$/"), 0, false, 0, e, c, m, 0, 0);
        }},
    {"GetItemLabels", 100,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CLabelRecordArray l;
            return s.GetItemLabels(S("$/Sample/README.txt"), 0, false, l, c, m);
        }},
    {"GetItemLabelsEx", 113,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CLabelRecordArray l;
            return s.GetItemLabelsEx(S("$/Sample"), 0, false, true, true, true, l, c, m);
        }},
    {"GetProjectByLabel", 101,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            CServerItemInfoArray items;
            QString text;
            return s.GetProjectByLabel(1, ids.sample, items, text, c, m);
        }},
    {"AddItemsToLabel", 102,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto items = OneRow<CLabelAddItem>("$/Sample/README.txt");
            return s.AddItemsToLabel(1, 0, items, c, m);
        }},
    {"DeleteItemsFromLabel", 103,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            CLabelRemoveItemArray items(1);
            items[0].itemId = ids.sample;
            return s.DeleteItemsFromLabel(1, items, c, m);
        }},
    {"ChangeFileVersionInLabel", 104,
        [](CClientSession& s, const Ids& ids, int& c, QString& m) {
            return s.ChangeFileVersionInLabel(1, ids.sample, 2, c, m);
        }},
    {"LabelItems", 105,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            auto targets = OneRow<CLabelTargetItem>("$/Sample/README.txt");
            return s.LabelItems(targets, S("L"), S("c"), c, m);
        }},
    {"DeleteLabel", 106,
        [](CClientSession& s, const Ids&, int& c, QString& m) { return s.DeleteLabel(1, c, m); }},
    {"RenameLabel", 107,
        [](CClientSession& s, const Ids&, int& c, QString& m) { return s.RenameLabel(1, S("R"), c, m); }},
    {"GetShelvesets", 517,
        [](CClientSession& s, const Ids&, int& c, QString& m) {
            CShelvesetRecordArray sets;
            return s.GetShelvesets(S("alice"), sets, c, m);
        }},
    {"DeleteShelveset", 519,
        [](CClientSession& s, const Ids&, int& c, QString& m) { return s.DeleteShelveset(1, c, m); }},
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
        return GetParam().call(Session(), {m_guide, m_sample, m_readme, m_guideKey}, cancelled, message);
    }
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
    EXPECT_FALSE(Session().IsConnected());
    EXPECT_FALSE(Session().IsBusy());
    QStringList users;
    if (GetParam().command == 4) {
        // The server took the new password, but the client never learnt it: it keeps the old one.
        EXPECT_EQ(Session().GetAllUsers(users, cancelled, message), testserver::results::BadLogin);
        return;
    }
    ASSERT_EQ(Session().GetAllUsers(users, cancelled, message), 0) << message.toStdString();
    EXPECT_EQ(users.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestFamiliesTest, ::testing::ValuesIn(Cases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

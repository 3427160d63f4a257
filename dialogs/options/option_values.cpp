/*
 * Translates between the client options and the records that the Options pages edit.
 * ReadOptionValues fills a COptionValues and replaces certain out-of-range numbers with ones the
 * pages can show; WriteOptionValues sends the record back and reverses the shifts made for list
 * entries. Columns take a separate path: reading marks them by title, and ApplyColumnChoice
 * carries the marks into a table that the caller stores. Neither direction calls Save, which is
 * left to the caller.
 */
#include "dialogs/options/option_values.h"

#include "foundation/registry_helpers.h"

namespace {

using namespace ClientOption;

const QString kAllFiles = QStringLiteral("All Files");

// "Check In Unchanged Files": Ask, CheckIn, UndoCheckOut are entries 0 to 2; anything else shows the
// last entry.
int UnchangedEntry(int stored)
{
    // Stored values run one ahead of the entries: 1 becomes entry 0 and 3 becomes entry 2.
    // WriteOptionValues adds the 1 again, so an unexpected 7 shows as entry 2 and is written as 3
    // after OK.
    return stored >= UnchangedAsk && stored <= UnchangedUndoCheckOut ? stored - 1 : 2;
}

// "File Modified": Ask to Merge are entries 0 to 3; anything else shows "Ask".
int ModifiedEntry(int stored)
{
    // The same shift with another fallback: 4 becomes entry 3, while 0 or 9 becomes entry 0 and is
    // written back as 1.
    return stored >= ModifiedAsk && stored <= ModifiedMerge ? stored - 1 : 0;
}

// Copies the stored groups in their order and sees to it that the first row is "All Files". Both
// lists grow together, which keeps names and patterns aligned by index.
void ReadFileTypes(const CClientOptions& options, COptionFileTypeValues& values)
{
    const int count = options.GetFileTypeGroupCount();
    QString name;
    QString patterns;
    if (count > 0)
        options.GetFileTypeGroup(0, name, patterns);
    // Two stored groups "Sources" and "Docs" give three rows with "All Files" on top. A first
    // group called "all files" counts as present and keeps its own spelling. An added row becomes
    // a stored group on OK, because WriteOptionValues writes every row.
    if (count == 0 || name.compare(kAllFiles, Qt::CaseInsensitive) != 0) {
        values.names << kAllFiles;
        values.patterns << QStringLiteral("*.*");
    }
    for (int i = 0; i < count; ++i) {
        options.GetFileTypeGroup(i, name, patterns);
        values.names << name;
        values.patterns << patterns;
    }
}

void ReadProxy(const CClientOptions& options, COptionProxyValues& values)
{
    const int type = options.GetProxyType();
    // The range test needs the types from ProxySocks4 to ProxyHttp to be consecutive numbers; a
    // value outside it shows as no proxy.
    values.type = type >= ProxySocks4 && type <= ProxyHttp ? type : NoProxy;
    // Leaving here keeps port, server and user empty, so details stored next to an unusable type
    // do not reach the page.
    if (values.type == NoProxy)
        return;
    values.port = QString::number(options.GetProxyPort());
    values.server = options.GetProxyServer();
    values.user = options.GetProxyUser();
}

} // namespace

const std::array<QString, kOptionalColumnCount>& OptionalColumnTitles()
{
    // The position of a title is the index into shown and changed, so this order must stay in step
    // with the page. The array is built on the first call, and the returned reference stays valid
    // while the program runs.
    static const std::array<QString, kOptionalColumnCount> titles {QStringLiteral("Status"),
        QStringLiteral("Check Out Folder"), QStringLiteral("Remote Date"), QStringLiteral("Remote Size"),
        QStringLiteral("Server Version"), QStringLiteral("Local Version"), QStringLiteral("User"),
        QStringLiteral("Check In Date"), QStringLiteral("Extension")};
    return titles;
}

bool COptionColumnValues::AnyChanged() const
{
    // With no mark set the result is false, and OnOptions then leaves the stored column table as
    // it is.
    for (const int mark : changed)
        if (mark != 0)
            return true;
    return false;
}

COptionValues ReadOptionValues(const CClientOptions& options, const std::vector<CFileListColumn>& columns)
{
    COptionValues values;
    COptionGeneralValues& general = values.general;
    general.doubleClick = options.GetDoubleClickOnFile();
    // This choice and replaceWritable are the only ones shifted here; the other list choices, such
    // as compareBy and endOfLine, pass through unchanged.
    general.checkInUnchanged = UnchangedEntry(options.GetCheckInUnchangedFiles());
    general.connectionType = options.GetConnectionType();
    general.visualMerge = options.GetVisualMergeMode();
    general.deltaTransfer = options.GetDeltaTransfer();
    general.recursive = options.GetRecursive();
    general.exclusiveLocks = options.GetRequestExclusiveLocks();
    general.checkSocket = options.GetCheckSocketValid();
    general.tempFolder = options.GetTempDirectory();

    COptionFilesValues& files = values.files;
    files.alwaysKeepCheckedOut = options.GetAlwaysKeepCheckout();
    files.removeAfterCheckIn = options.GetRemoveLocalAfterCheckin();
    files.removeAfterDelete = options.GetRemoveLocalAfterDelete();
    files.readOnlyFlag = options.GetReadOnlyFlagForNotCheckout();
    files.undoWarning = options.GetUndoCheckOutChangedFile();
    files.deployAfterCheckIn = options.GetDeployFilesAfterCheckIn();
    files.compareBy = options.GetCompareFilesBy();
    files.replaceWritable = ModifiedEntry(options.GetFileModifiedAction());
    files.setFileTime = options.GetSetFileTime();
    files.endOfLine = options.GetEolStyle();

    COptionDifferenceValues& difference = values.difference;
    difference.ignoreEol = options.GetIgnoreEol();
    difference.ignoreCase = options.GetIgnoreCase();
    difference.ignoreTab = options.GetIgnoreTabstop();
    difference.ignoreWhitespace = options.GetIgnoreWhitespace();
    difference.showIdentical = options.GetShowIdenticalFiles();
    difference.onlyInCompare = options.GetShowFilesOnlyInCompareLocation();
    difference.onlyInTo = options.GetShowFilesOnlyInToLocation();
    difference.differentInBoth = options.GetShowFilesDiffInBothPlaces();
    difference.sameInBoth = options.GetShowFilesSameInBothPlaces();

    values.listDialogs = options.GetListCommandDialogs();
    values.treeDialogs = options.GetTreeCommandDialogs();

    values.programs.editor = options.GetEditorAndViewer();
    values.programs.viewArguments = options.GetViewFileArguments();
    values.programs.compareTool = options.GetCompareTool();
    values.programs.diffArguments = options.GetDiffFileArguments();
    values.programs.mergeThreeArguments = options.GetMergeThreeFileArguments();

    ReadFileTypes(options, values.fileTypes);
    ReadProxy(options, values.proxy);

    const int lines = options.GetLinesInStatusWindow();
    // Both limits are accepted, so 0 and 500000 stay as they are, while -5 or 600000 becomes 500.
    values.view.lineCount = lines >= 0 && lines <= kMaxStatusLines ? lines : kDefaultStatusLines;
    values.view.loginLog = options.GetShowLoginLogWhenLogin();

    const auto& titles = OptionalColumnTitles();
    // Titles are matched regardless of case and of their order in the table. A column that is not
    // optional matches nothing and is ignored, and an optional title that the table lacks keeps
    // shown at 0.
    for (const CFileListColumn& column : columns)
        for (size_t i = 0; i < titles.size(); ++i)
            if (column.title.compare(titles[i], Qt::CaseInsensitive) == 0)
                values.columns.shown[i] = column.visible;

    // This order fixes the meaning of indexes 0 to 4, which WriteOptionValues relies on when it
    // hands each colour to its setter.
    values.colours.colours = {options.GetNormalTextColor(), options.GetMissingTextColor(),
        options.GetOldTextColor(), options.GetModifiedTextColor(), options.GetUnknownTextColor()};
    return values;
}

void WriteOptionValues(const COptionValues& values, CClientOptions& options)
{
    const COptionGeneralValues& general = values.general;
    options.SetDeltaTransfer(general.deltaTransfer);
    options.SetRecursive(general.recursive);
    options.SetCheckSocketValid(general.checkSocket);
    options.SetDoubleClickOnFile(general.doubleClick);
    options.SetCheckInUnchangedFiles(general.checkInUnchanged + 1);
    options.SetConnectionType(general.connectionType);
    options.SetVisualMergeMode(general.visualMerge);
    options.SetRequestExclusiveLocks(general.exclusiveLocks);
    // The record keeps the untrimmed text, so HandToSession has to trim it again. A folder made of
    // blanks is written as empty.
    options.SetTempDirectory(general.tempFolder.trimmed());

    const COptionFilesValues& files = values.files;
    options.SetAlwaysKeepCheckout(files.alwaysKeepCheckedOut);
    options.SetRemoveLocalAfterCheckin(files.removeAfterCheckIn);
    options.SetRemoveLocalAfterDelete(files.removeAfterDelete);
    options.SetReadOnlyFlagForNotCheckout(files.readOnlyFlag);
    options.SetUndoCheckOutChangedFile(files.undoWarning);
    options.SetDeployFilesAfterCheckIn(files.deployAfterCheckIn);
    options.SetCompareFilesBy(files.compareBy);
    options.SetFileModifiedAction(files.replaceWritable + 1);
    options.SetSetFileTime(files.setFileTime);
    options.SetEolStyle(files.endOfLine);

    options.SetLinesInStatusWindow(values.view.lineCount);
    options.SetShowLoginLogWhenLogin(values.view.loginLog);

    const COptionDifferenceValues& difference = values.difference;
    options.SetIgnoreEol(difference.ignoreEol);
    options.SetIgnoreCase(difference.ignoreCase);
    options.SetIgnoreTabstop(difference.ignoreTab);
    options.SetIgnoreWhitespace(difference.ignoreWhitespace);
    options.SetShowIdenticalFiles(difference.showIdentical);
    options.SetShowFilesOnlyInCompareLocation(difference.onlyInCompare);
    options.SetShowFilesOnlyInToLocation(difference.onlyInTo);
    options.SetShowFilesDiffInBothPlaces(difference.differentInBoth);
    options.SetShowFilesSameInBothPlaces(difference.sameInBoth);

    const COptionProxyValues& proxy = values.proxy;
    // Choosing no proxy clears server, port and user as well, whatever the record still holds in
    // those fields.
    const bool none = proxy.type == NoProxy;
    options.SetProxyServer(none ? QString() : proxy.server);
    // Three cases: without a proxy the password is cleared, a known password replaces the stored
    // one, and for an unknown one the setter is not called at all. Writing proxy.password in the
    // last case would replace a saved password with an empty text.
    if (none)
        options.SetProxyPassword(QString());
    else if (proxy.passwordKnown)
        options.SetProxyPassword(proxy.password);
    options.SetProxyPort(none ? 0 : ParseProxyPort(proxy.port));
    options.SetProxyUser(none ? QString() : proxy.user);
    options.SetProxyType(proxy.type);

    const auto& colours = values.colours.colours;
    options.SetNormalTextColor(colours[0]);
    options.SetMissingTextColor(colours[1]);
    options.SetOldTextColor(colours[2]);
    options.SetModifiedTextColor(colours[3]);
    options.SetUnknownTextColor(colours[4]);

    options.SetCompareTool(values.programs.compareTool);
    options.SetEditorAndViewer(values.programs.editor);
    options.SetDiffFileArguments(values.programs.diffArguments);
    options.SetMergeThreeFileArguments(values.programs.mergeThreeArguments);
    options.SetViewFileArguments(values.programs.viewArguments);

    // Cleared before the rows are written, because a group that the user removed on the page has
    // no row that could overwrite it.
    options.ClearFileTypeGroups();
    // QStringList::value gives an empty text when patterns is shorter than names, where operator[]
    // would read out of range.
    for (int i = 0; i < values.fileTypes.names.size(); ++i)
        options.SetFileTypeGroup(values.fileTypes.names[i], values.fileTypes.patterns.value(i));

    options.SetListCommandDialogs(values.listDialogs);
    options.SetTreeCommandDialogs(values.treeDialogs);
}

std::vector<CFileListColumn> ApplyColumnChoice(
    const COptionColumnValues& values, std::vector<CFileListColumn> table)
{
    // The table arrives by value, so the caller's own copy stays unchanged. With shown[2] at 0,
    // for instance, the "Remote Date" column gets visible = 0, and a column that matches no title
    // keeps its flag.
    const auto& titles = OptionalColumnTitles();
    for (CFileListColumn& column : table)
        for (size_t i = 0; i < titles.size(); ++i)
            if (column.title.compare(titles[i], Qt::CaseInsensitive) == 0)
                column.visible = values.shown[i];
    return table;
}

int ParseProxyPort(const QString& text)
{
    // WriteOptionValues comes here only when a proxy is chosen; otherwise it stores 0 without
    // looking at the text.
    return ParseLeadingInt(text);
}

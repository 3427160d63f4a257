/*
 * Checks how an external compare or merge program is chosen and which arguments it is given,
 * without starting any program. The option text and the program path pick a form, and the form
 * decides whether the argument list comes from built-in switches or from the user's template. Most
 * tests walk a table of cases and compare whole lists, so the order of arguments counts as much as
 * their content. Tests that need client options build them over a temporary directory and a fake
 * secret store, so they share no settings with each other.
 */
#include "operations/external_tools.h"

#include "foundation/global_functions.h"
#include "platform/registry_store.h"
#include "tests/workspace/fake_secret_store.h"
#include "workspace/client_options.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The blank in this path matters: expected lists hold it as one entry, so a builder that split the
// text after putting values in would yield "/w/base" and "file" and fail. The label in Left has
// blanks for the same use.
const QString Base = QStringLiteral("/w/base file");
const QString Theirs = QStringLiteral("/w/theirs");
const QString Yours = QStringLiteral("/w/yours");
const QString Result = QStringLiteral("/w/result");
const QString Left = QStringLiteral("$/proj/a.c Version : 7");
const QString Right = QStringLiteral("/w/a.c");

// Turns on all five flags and leaves the merge mode to the caller. Tests of the other forms pass
// this too, so a bundled switch leaking into their lists would show up as an extra argument.
CCompareSwitches AllSwitches(int mergeMode)
{
    CCompareSwitches s;
    s.ignoreEol = s.ignoreCase = s.ignoreWhitespace = s.ignoreTabstop = s.showIdenticalFiles = true;
    s.mergeMode = mergeMode;
    return s;
}

TEST(ExternalToolsTest, BundledProgramIsRecognisedByTheEndOfTheOptionIgnoringCase)
{
    // The match is on the end of the text, not on any part of it: "seamwright-helper" contains the
    // name but does not end with it, so it counts as a configured tool. An empty or blank option
    // means the bundled program.
    struct Case
    {
        const char* option;
        bool bundled;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"Seamwright.exe", true},
        {"C:/Tools/SEAMWRIGHT.EXE", true},
        {"/opt/keystead/seamwright", true},
        {"/opt/keystead/SeamWright", true},
        {"wright.exe", false}, // shorter than the name: always a configured tool
        {"/usr/bin/meld", false},
        {"/usr/bin/seamwright-helper", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBundledCompareTool(QString::fromUtf8(c.option)), c.bundled) << c.option;
}

TEST(ExternalToolsTest, BundledMergeArgumentsCarryLabelsModeAndSwitchesBeforeTheFourFiles)
{
    // The four paths carry no switches of their own, so their position after -Merge is what tells
    // them apart: base, theirs, yours, result.
    const QStringList files {QStringLiteral("-Merge"), Base, Theirs, Yours, Result};
    // The right label comes before the left one. The comparison is of ordered lists, so swapping
    // the pairs fails the test even though each label still follows its own switch.
    const QStringList labels {QStringLiteral("-RightLabel"), Right, QStringLiteral("-LeftLabel"), Left};
    const QStringList allSwitches {QStringLiteral("-ShowIdenticalFiles"), QStringLiteral("-IgnoreTabstop"),
        QStringLiteral("-IgnoreWhiteSpace"), QStringLiteral("-IgnoreCase"), QStringLiteral("-IgnoreEOL")};
    // Mode 0 adds -VisualMerge, mode 1 adds -ManualMerge and mode 2 adds neither. Default switches
    // also expect no mode argument, so a default of 0 or 1 would break the first row.
    struct Case
    {
        CCompareSwitches switches;
        QStringList expected;
    } cases[] = {
        {CCompareSwitches {}, labels + files},
        {AllSwitches(0), labels + QStringList {QStringLiteral("-VisualMerge")} + allSwitches + files},
        {AllSwitches(1), labels + QStringList {QStringLiteral("-ManualMerge")} + allSwitches + files},
        {AllSwitches(2), labels + allSwitches + files},
    };
    for (const Case& c : cases) {
        // The template is deliberately not empty: if the bundled form read it, the word "ignored"
        // or a second base path would appear in the result.
        EXPECT_EQ(BuildMergeToolArguments(CompareToolForm::Bundled, QStringLiteral("%BASE_FILE% ignored"),
                      c.switches, Base, Theirs, Yours, Result, Left, Right),
            c.expected)
            << " mode " << c.switches.mergeMode;
    }
}

TEST(ExternalToolsTest, BundledDiffArgumentsTakeSwitchesOnlyForFiles)
{
    const QStringList labels {QStringLiteral("-RightLabel"), Right, QStringLiteral("-LeftLabel"), Left};
    const QStringList diff {QStringLiteral("-diff"), Base, Theirs};
    const QStringList switches {QStringLiteral("-ShowIdenticalFiles"), QStringLiteral("-IgnoreTabstop"),
        QStringLiteral("-IgnoreWhiteSpace"), QStringLiteral("-IgnoreCase"), QStringLiteral("-IgnoreEOL")};
    const auto bundled = CompareToolForm::Bundled;
    // Merge mode 0 is passed here, yet no -VisualMerge is expected: the mode has no effect on a
    // comparison. The last parameter says whether folders are compared; when it is true, the five
    // switches are dropped and the labels stay.
    EXPECT_EQ(BuildDiffToolArguments(bundled, QString(), AllSwitches(0), Base, Theirs, Left, Right, false),
        labels + switches + diff);
    EXPECT_EQ(BuildDiffToolArguments(bundled, QString(), AllSwitches(0), Base, Theirs, Left, Right, true),
        labels + diff);
    EXPECT_EQ(
        BuildDiffToolArguments(bundled, QString(), CCompareSwitches {}, Base, Theirs, Left, Right, false),
        labels + diff);
}

// The template is split first; every value then lands inside one argument, unchanged.
TEST(ExternalToolsTest, ConfiguredTemplatesReplacePlaceholdersInsideSingleArguments)
{
    // Holds blanks, both kinds of quotes and characters a shell would act on. The expected list
    // has it whole and unescaped, which works only while values are put in after the template has
    // been split into arguments.
    const QString hostile = QStringLiteral("/w/a b'c\"d;$(touch pwned)|&*.txt");
    // Replacing the placeholders one after another over the same text would fail here:
    // %FIRST_FILE% would become "%SECOND_FILE%", and the next replacement would turn that into
    // "/w/theirs".
    const QString tricky = QStringLiteral("%SECOND_FILE%"); // a value that reads like a placeholder
    struct Case
    {
        const char* name;
        QString argumentTemplate;
        QString first;
        QString second;
        // Selects which pair of placeholders is filled. When true, %FIRST_DIR% becomes the first
        // path and %FIRST_FILE% stays as written; when false it is the other way round. A
        // placeholder that does not apply is left in the list, not removed.
        bool folders;
        QStringList expected;
    } cases[] = {
        {"no placeholders", QStringLiteral("--fixed  \"two words\""), Base, Theirs, false,
            {QStringLiteral("--fixed"), QStringLiteral("two words")}},
        {"placeholder twice", QStringLiteral("%FIRST_FILE% --again=%FIRST_FILE%"), Base, Theirs, false,
            {Base, QStringLiteral("--again=") + Base}},
        {"hostile names", QStringLiteral("\"%FIRST_FILE%\" %SECOND_FILE% -L %FIRST_LABEL%"), hostile, hostile,
            false, {hostile, hostile, QStringLiteral("-L"), Left}},
        {"value is not expanded again", QStringLiteral("%FIRST_FILE% %SECOND_FILE%"), tricky, Theirs, false,
            {tricky, Theirs}},
        {"label in quoted text", QStringLiteral("--title \"Left: %FIRST_LABEL% / %SECOND_LABEL%\""), Base,
            Theirs, false, {QStringLiteral("--title"), QStringLiteral("Left: ") + Left + " / " + Right}},
        {"placeholders are case-sensitive", QStringLiteral("%first_file% %SECOND_FILE%"), Base, Theirs, false,
            {QStringLiteral("%first_file%"), Theirs}},
        {"folders", QStringLiteral("%FIRST_DIR% %SECOND_DIR% %FIRST_FILE%"), Base, Theirs, true,
            {Base, Theirs, QStringLiteral("%FIRST_FILE%")}},
        {"files leave folder placeholders", QStringLiteral("%FIRST_DIR% %SECOND_FILE%"), Base, Theirs, false,
            {QStringLiteral("%FIRST_DIR%"), Theirs}},
        {"empty template", QString(), Base, Theirs, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildDiffToolArguments(CompareToolForm::Template, c.argumentTemplate, AllSwitches(0),
                      c.first, c.second, Left, Right, c.folders),
            c.expected)
            << c.name;
    }
}

TEST(ExternalToolsTest, ConfiguredMergeTemplateTakesTheSixValuesAndNoSwitches)
{
    const QString hostile = QStringLiteral("/w/it's \"merged\" & `done`");
    // The template names the values in a different order from the function's parameters, with the
    // result first and yours before theirs. That shows they are matched by placeholder name and
    // not by position.
    EXPECT_EQ(BuildMergeToolArguments(CompareToolForm::Template,
                  QStringLiteral("-o %RESULT_FILE% %BASE_FILE% %YOURS_FILE% %THEIRS_FILE% --L1=%FIRST_LABEL% "
                                 "--L2=%SECOND_LABEL%"),
                  AllSwitches(0), Base, Theirs, Yours, hostile, Left, Right),
        (QStringList {QStringLiteral("-o"), hostile, Base, Yours, Theirs, QStringLiteral("--L1=") + Left,
            QStringLiteral("--L2=") + Right}));
}

// The form follows the option: a configured program gets its template; with the option empty, the
// program found in its place decides.
TEST(ExternalToolsTest, FormFollowsTheOptionAndTheProgramFoundForIt)
{
    struct Case
    {
        const char* option;
        // The program has to be passed beside the option because an empty option does not settle
        // the form: with "" the result is Bundled for seamwright but Meld for /usr/bin/meld.
        const char* program;
        CompareToolForm form;
    } cases[] = {
        {"", "/opt/keystead/seamwright", CompareToolForm::Bundled},
        {"C:/x/SEAMWRIGHT.EXE", "C:/x/SEAMWRIGHT.EXE", CompareToolForm::Bundled},
        {"", "/usr/bin/meld", CompareToolForm::Meld},
        {"", "/usr/local/bin/kdiff3", CompareToolForm::Kdiff3},
        {"", "/usr/bin/kompare", CompareToolForm::Kompare},
        {"/usr/bin/meld", "/usr/bin/meld", CompareToolForm::Template}, // configured: the user's template
        {"othertool", "othertool", CompareToolForm::Template},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareToolFormOf(QString::fromUtf8(c.option), QString::fromUtf8(c.program)), c.form)
            << c.option << " " << c.program;
}

// A configured program whose argument field is empty would start on no files: one the client knows by
// name gets its own arguments instead (kompare only for a comparison), any other none at all.
TEST(ExternalToolsTest, AConfiguredProgramWithAnEmptyFieldGetsItsOwnFormOrNone)
{
    // Declared before the store that uses its path, so it is destroyed after it; the directory is
    // then removed with its content.
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;
    struct Case
    {
        const char* program;
        // Blanks and a tab count as empty, as the " " and "\t" rows show. Setting both fields
        // alike lets the merge flag alone decide which one is looked at.
        const char* arguments; // in both fields
        bool merge;
        // No value means the program cannot be started usefully, as there are no arguments to give
        // it.
        std::optional<CompareToolForm> form;
    } cases[] = {
        {"/usr/bin/meld", "", true, CompareToolForm::Meld},
        {"/usr/bin/meld", "", false, CompareToolForm::Meld},
        {"/opt/kdiff3/kdiff3", " ", true, CompareToolForm::Kdiff3},
        {"/usr/bin/kompare", "", false, CompareToolForm::Kompare},
        {"/usr/bin/kompare", "", true, std::nullopt},
        {"/usr/bin/vimdiff", "", true, std::nullopt},
        {"/usr/bin/vimdiff", "\t", false, std::nullopt},
        {"/usr/bin/meld-helper", "", false, std::nullopt},
        {"/usr/bin/meld", "%BASE_FILE% %FIRST_FILE%", true, CompareToolForm::Template},
        {"/usr/bin/vimdiff", "%FIRST_FILE%", false, CompareToolForm::Template},
        {"/opt/keystead/seamwright", "", true, CompareToolForm::Bundled},
    };
    for (const Case& c : cases) {
        // The options are built anew for each row, and the program and both argument fields are
        // set before the check, so no row depends on the one before it.
        CClientOptions options(root, secrets);
        options.SetCompareTool(QString::fromUtf8(c.program));
        options.SetDiffFileArguments(QString::fromUtf8(c.arguments));
        options.SetMergeThreeFileArguments(QString::fromUtf8(c.arguments));
        EXPECT_EQ(UsableToolForm(options, QString::fromUtf8(c.program), c.merge), c.form)
            << c.program << " \"" << c.arguments << "\" merge " << c.merge;
    }
    // The text must name the field the user has to fill in, here the one for a merge, since the
    // second argument is true.
    EXPECT_TRUE(ExternalTool::MissingArgumentsText(QStringLiteral("/usr/bin/vimdiff"), true)
                    .contains(QStringLiteral("\"Arguments for Three-way merge\"")));
}

// Each stand-in gets its own switches: labels over the panes in the Part's left/right order, and for
// a merge the base, the output file and the automatic merging that the merge mode allows.
TEST(ExternalToolsTest, StandInsGetTheirOwnSwitches)
{
    // Joined to --label= it stays part of that argument. Passed as an entry of its own, it would
    // begin with a dash and could be read as a switch.
    const QString dashed = QStringLiteral("-label that looks like a switch");
    EXPECT_EQ(BuildDiffToolArguments(CompareToolForm::Meld, QStringLiteral("%FIRST_FILE%"), AllSwitches(0),
                  Base, Theirs, dashed, Right, false),
        (QStringList {
            QStringLiteral("--label=") + dashed, QStringLiteral("--label=") + Right, Base, Theirs}));
    EXPECT_EQ(BuildDiffToolArguments(
                  CompareToolForm::Kdiff3, QString(), AllSwitches(0), Base, Theirs, Left, Right, true),
        (QStringList {QStringLiteral("--L1"), Left, QStringLiteral("--L2"), Right, Base, Theirs}));
    // Both labels are passed in but none is expected in the list: this form gives only -c and the
    // two paths.
    EXPECT_EQ(BuildDiffToolArguments(
                  CompareToolForm::Kompare, QString(), AllSwitches(0), Base, Theirs, Left, Right, false),
        (QStringList {QStringLiteral("-c"), Base, Theirs}));

    const QStringList meldLabels {QStringLiteral("--label=") + Left, QStringLiteral("--label=Merged result"),
        QStringLiteral("--label=") + Right, QStringLiteral("--output=") + Result};
    // The base stands in the middle, under the label "Merged result", while the result path goes
    // into --output. File order and label order belong together: changing one alone would put
    // labels over the wrong panes. The other program takes the base first, so its labels start
    // with "Base".
    const QStringList meldFiles {Theirs, Base, Yours};
    const QStringList kdiffLabels {QStringLiteral("--L1"), QStringLiteral("Base"), QStringLiteral("--L2"),
        Left, QStringLiteral("--L3"), Right, QStringLiteral("--output"), Result};
    const QStringList kdiffFiles {Base, Theirs, Yours};
    // The two programs differ in mode 0: Meld still gets --auto-merge, but Kdiff3 gets --auto in
    // mode 2 alone. Mode 1 means manual merging, so neither gets its switch.
    struct Case
    {
        CompareToolForm form;
        int mergeMode;
        QStringList expected;
    } cases[] = {
        {CompareToolForm::Meld, 2, meldLabels + QStringList {QStringLiteral("--auto-merge")} + meldFiles},
        {CompareToolForm::Meld, 0, meldLabels + QStringList {QStringLiteral("--auto-merge")} + meldFiles},
        {CompareToolForm::Meld, 1, meldLabels + meldFiles},
        {CompareToolForm::Kdiff3, 2, kdiffLabels + QStringList {QStringLiteral("--auto")} + kdiffFiles},
        {CompareToolForm::Kdiff3, 0, kdiffLabels + kdiffFiles},
        {CompareToolForm::Kdiff3, 1, kdiffLabels + kdiffFiles},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildMergeToolArguments(c.form, QStringLiteral("%BASE_FILE%"), AllSwitches(c.mergeMode),
                      Base, Theirs, Yours, Result, Left, Right),
            c.expected)
            << static_cast<int>(c.form) << " mode " << c.mergeMode;
}

TEST(ExternalToolsTest, SwitchesComeFromTheOptions)
{
    QTemporaryDir dir;
    CRegistryStore root {dir.path(), RegistryHive::CurrentUser};
    FakeSecretStore secrets;
    CClientOptions options(root, secrets);
    QString status;
    // Loads from a new, empty directory, so the values checked next are the defaults: all five
    // flags off and merge mode 2.
    options.Load(status);
    const CCompareSwitches defaults = CCompareSwitches::FromOptions(options);
    EXPECT_FALSE(defaults.ignoreEol || defaults.ignoreCase || defaults.ignoreWhitespace
        || defaults.ignoreTabstop || defaults.showIdenticalFiles);
    EXPECT_EQ(defaults.mergeMode, 2);

    // Just two of the five flags are set, so a flag read from the wrong option shows up either as
    // missing or among those expected to stay off.
    options.SetIgnoreCase(1);
    options.SetIgnoreTabstop(1);
    options.SetVisualMergeMode(1);
    // The switches are a copy taken at the time of the call, so they have to be read again after
    // the options change.
    const CCompareSwitches set = CCompareSwitches::FromOptions(options);
    EXPECT_TRUE(set.ignoreCase && set.ignoreTabstop);
    EXPECT_FALSE(set.ignoreEol || set.ignoreWhitespace || set.showIdenticalFiles);
    EXPECT_EQ(set.mergeMode, 1);
}

} // namespace

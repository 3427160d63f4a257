/*
 * Turns two already resolved sides and their captions into a project difference setup, takes the
 * recursion and filter switches from options loaded at each call, and passes it on to be opened.
 */
#include "dialogs/differences/show_differences_command.h"

#include "dialogs/differences/project_difference_window.h"
#include "workspace/client_options.h"

void CShowDifferencesCommand::ShowProjectDifference(const CCompareSide& compareSide,
    const QString& compareLabel, const CCompareSide& toSide, const QString& toLabel, QWidget* parent)
{
    const CClientOptions options = LoadOptions();
    CProjectDifferenceSetup setup;
    setup.compareSide = compareSide;
    setup.toSide = toSide;
    // Any nonzero option value counts as on, here and for the four filters below.
    setup.recursive = options.GetRecursive() != 0;
    setup.onlyInCompare = options.GetShowFilesOnlyInCompareLocation() != 0;
    setup.onlyInTo = options.GetShowFilesOnlyInToLocation() != 0;
    setup.differentInBoth = options.GetShowFilesDiffInBothPlaces() != 0;
    setup.sameInBoth = options.GetShowFilesSameInBothPlaces() != 0;
    setup.compareLabel = compareLabel;
    setup.toLabel = toLabel;
    OpenProjectDifference(setup, parent);
}

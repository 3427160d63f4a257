/*
 * Copies get settings into the dialog's values and back, pairing fields whose names differ, such
 * as fileTimeMode with setFileTime.
 */
#include "commands/get_dialog_choices.h"

CGetDialogValues GetDialogValuesOf(const CGetOptions& get, int showAlways, int recursive, bool fixedTarget)
{
    CGetDialogValues values;
    values.makeWritable = get.makeWritable;
    values.showAlways = showAlways;
    values.setFileTime = get.fileTimeMode;
    values.replaceWritable = get.modifiedFileAction;
    values.endOfLine = get.eolStyle;
    values.recursive = recursive;
    values.targetFixed = fixedTarget;
    return values;
}

// Fields of get that are not listed, compareMode among them, keep their value. The recursive
// choice is not carried over, so callers that need it read it from values.
void TakeGetChoices(const CGetDialogValues& values, CGetOptions& get)
{
    get.makeWritable = values.makeWritable;
    get.fileTimeMode = values.setFileTime;
    get.modifiedFileAction = values.replaceWritable;
    get.eolStyle = values.endOfLine;
}

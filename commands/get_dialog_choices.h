#pragma once

#include "commands/item_dialogs.h"
#include "operations/get_options.h"

// The Get dialog's starting values from the get options; the caller sets the mode, paths and names.
CGetDialogValues GetDialogValuesOf(const CGetOptions& get, int showAlways, int recursive, bool fixedTarget);

// The user's choices of a confirmed Get dialog over the get options.
void TakeGetChoices(const CGetDialogValues& values, CGetOptions& get);

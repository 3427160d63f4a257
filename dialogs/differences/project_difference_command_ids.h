/*
 * Integer ids that tie the window's actions to the code that runs them. An action stores its id as
 * data, and the window finds and dispatches it by that number.
 */
#pragma once

// The commands of the Project Difference window's toolbar and context menu.
namespace DifferenceCommand {
inline constexpr int ViewFile = 32988;
inline constexpr int ShowDifference = 32989;
inline constexpr int AddFiles = 32990;
inline constexpr int Delete = 32991;
inline constexpr int Get = 32992;
inline constexpr int CheckOut = 32993;
inline constexpr int CheckIn = 32994;
inline constexpr int UndoCheckOut = 32995;
inline constexpr int Properties = 32996;
inline constexpr int Recursive = 33002;
// The window makes OnlyInCompare to SameInBoth checkable by testing the range 33015 to 33018, so
// these four must stay consecutive.
inline constexpr int OnlyInCompare = 33015;
inline constexpr int OnlyInTo = 33016;
inline constexpr int DifferentInBoth = 33017;
inline constexpr int SameInBoth = 33018;
inline constexpr int Refresh = 33022;
inline constexpr int Reconcile = 33023;
inline constexpr int Help = 33024;
inline constexpr int Report = 33025;
inline constexpr int ShowHistory = 33061;
} // namespace DifferenceCommand

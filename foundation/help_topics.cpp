// The table that maps a dialog, and the use it is shown for, to its topic in the help.
#include "foundation/global_functions.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Stands for "the dialog id itself" in the table.
constexpr int kSame = -1;

struct HelpTopic
{
    int dialogId;
    std::array<int, 4> contextByKind;
};

// Sorted by dialog id.
constexpr HelpTopic kHelpTopics[] = {
    {107, {369, 369, 369, 369}}, // options page General
    {131, {313, 313, 313, 313}}, // Get Latest Version
    {132, {306, 306, 306, 306}}, // Check Out
    {133, {305, 305, 305, 305}}, // Check In
    {134, {326, 326, 326, 326}}, // Undo Check Out
    {135, {kSame, 321, 340, kSame}}, // Share to
    {137, {303, 303, 303, 303}}, // Branch
    {138, {311, 311, 311, 311}}, // Delete
    {141, {323, 323, 323, 323}}, // History of project
    {146, {302, 302, 302, 302}}, // (no dialog of this id)
    {147, {329, 329, 329, 329}}, // Add File
    {148, {332, 332, 332, 332}}, // Add Folder
    {149, {371, 371, 371, 371}}, // options page View
    {150, {368, 368, 368, 368}}, // options page Files
    {151, {370, 370, 370, 370}}, // options page Proxy
    {152, {365, 365, 365, 365}}, // options page External Programs
    {153, {367, 367, 367, 367}}, // options page File Types
    {154, {363, 363, 363, 363}}, // options page Command Dialogs
    {155, {319, 319, 319, 319}}, // Rename
    {156, {310, 310, 310, 310}}, // Create Project
    {157, {320, 320, 320, 320}}, // Set Working Folder
    {158, {316, 316, 316, 316}}, // Label
    {159, {318, 318, 318, 318}}, // Move to
    {160, {kSame, 308, 309, kSame}}, // Connect to Server
    {161, {307, 307, 307, 307}}, // Login
    {162, {357, 357, 357, 357}}, // replace-local-file question
    {164, {kSame, 335, 385, kSame}}, // yes / yes all / no / no all question
    {171, {304, 304, 304, 304}}, // Change Password
    {172, {351, 361, kSame, kSame}}, // Label Promotion
    {173, {333, 333, 333, 333}}, // Add to Label
    {174, {334, 334, 334, 334}}, // Change File Version
    {190, {302, 302, 302, 302}}, // Add File
    {195, {kSame, 330, 331, kSame}}, // Add File Group
    {201, {kSame, 327, 312, kSame}}, // double-click-on-file question
    {240, {328, 328, 328, 328}}, // deploy
    {251, {355, 355, 355, 355}}, // project properties page General
    {252, {354, 354, 354, 354}}, // project properties page Deleted Items
    {254, {336, 336, 336, 336}}, // file properties page General
    {256, {337, 337, 337, 337}}, // file properties page Check Out Status
    {257, {338, 338, 338, 338}}, // file properties page Links
    {260, {kSame, 322, 341, 350}}, // Show Differences
    {261, {342, 342, 342, 342}}, // History Explorer
    {269, {356, 356, 356, 356}}, // Rights
    {271, {317, 317, 317, 317}}, // Merge Branches
    {280, {324, 324, 324, 324}}, // show labels page
    {281, {324, 324, 324, 324}}, // show labels page with filter
    {286, {352, 352, 352, 352}}, // Label Rename
    {288, {353, 353, 353, 353}}, // Links for
    {293, {360, 360, 360, 360}}, // Version Details
    {310, {325, 325, 325, 325}}, // Search for Status
    {313, {359, 359, 359, 359}}, // Search Result
    {341, {339, 339, 339, 339}}, // file properties page Paths
    {346, {362, 362, 362, 362}}, // View Project
    {410, {347, 347, 347, 347}}, // history query page General
    {411, {345, 345, 345, 345}}, // history query page Dates
    {412, {349, 349, 349, 349}}, // history query page Users
    {413, {346, 346, 346, 346}}, // history query page File Names
    {414, {343, 343, 343, 343}}, // history query page Actions
    {415, {344, 344, 344, 344}}, // history query page Comments
    {416, {348, 348, 348, 348}}, // history query page Sort
    {421, {358, 358, 358, 358}}, // Rollback
    {423, {366, 366, 366, 366}}, // options page File List Columns
    {426, {364, 364, 364, 364}}, // options page Difference
    {434, {372, 372, 372, 372}}, // undo check out of a changed file question
    {435, {373, 373, 373, 373}}, // merge handling question
    {464, {308, 308, 308, 308}}, // Login
    {469, {376, 376, 376, 376}}, // Profile Manager
    {470, {328, 328, 328, 328}}, // Add Profile
    {471, {375, 375, 375, 375}}, // Rename Profile
    {472, {3280, 3280, 3280, 3280}}, // Edit Profile
    {474, {309, 309, 309, 309}}, // Login Log
    {475, {374, 374, 374, 374}}, // Global Message
    {476, {307, 307, 307, 307}}, // Repositories
    {478, {377, 377, 377, 377}}, // Login FTP Server
    {481, {379, 379, 379, 379}}, // Project Difference
    {488, {380, 380, 380, 380}}, // reconcile
    {491, {381, 381, 381, 381}}, // Annotate
    {502, {382, 382, 382, 382}}, // Search for Wildcard
    {505, {384, 384, 384, 384}}, // version browser
    {510, {386, 386, 386, 386}}, // options page File Status Color
    {514, {389, 389, 389, 389}}, // yes / no all question
    {521, {390, 390, 390, 390}}, // Shelve
    {523, {391, 391, 391, 391}}, // Unshelve
    {524, {392, 392, 392, 392}}, // Shelveset Details
    {526, {393, 393, 393, 393}}, // Pending Checkins pane

};

} // namespace

int CGlobalFunctions::HelpContextForDialog(int dialogId, int kind)
{
    const auto found = std::lower_bound(std::begin(kHelpTopics), std::end(kHelpTopics), dialogId,
        [](const HelpTopic& topic, int id) { return topic.dialogId < id; });
    if (found == std::end(kHelpTopics) || found->dialogId != dialogId)
        return dialogId;
    const std::array<int, 4>& contexts = found->contextByKind;
    const bool oneTopic
        = std::all_of(contexts.begin(), contexts.end(), [&](int c) { return c == contexts[0]; });
    int context = kSame;
    if (oneTopic)
        context = contexts[0];
    else if (kind >= 0 && kind <= 3)
        context = contexts[size_t(kind)];
    return context == kSame ? dialogId : context;
}

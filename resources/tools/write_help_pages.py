#!/usr/bin/env python3
"""Writes the program's help pages into resources/help/: one page per help topic the client opens
(topic<id>.html), the table of contents (contents.html) and the index (index.html).

The pages are committed; run this again after changing a topic below:
    python3 resources/tools/write_help_pages.py
"""
import html
import os

PRODUCT = "Vortelian Brimvault Keystead"

# Sections of the table of contents, in order.
SECTIONS = [
    ("connect", "Connecting to a server"),
    ("main", "The main window"),
    ("files", "Getting, checking out and checking in"),
    ("items", "Adding, moving and changing items"),
    ("labels", "Labels"),
    ("history", "History and searching"),
    ("compare", "Comparing and properties"),
    ("shelve", "Pending check-ins and shelvesets"),
    ("questions", "Questions asked while an operation runs"),
    ("options", "Options"),
]

# topic id: (section, title, index keywords, introduction, [(control, what it does)], [related topic ids])
TOPICS = {
    # --- connecting ---------------------------------------------------------------------------
    160: ("connect", "Connect to Server", ["connect", "login", "server", "port"],
          "Opens a session with a server. The dialog connects, logs you in and stays open when either "
          "fails, so that you can correct what you typed and press Connect again.",
          [("Server", "the server's host name or address; the list holds the servers you connected to recently."),
           ("Port", "the server's port (1 to 65535). The port decides the transport: plain, Blowfish enciphered or SSL."),
           ("User name, Password", "your account on the server."),
           ("Remember Password", "keeps the password in the desktop keyring for this server, port and user name only."),
           ("Option >>", "shows the proxy settings (see Connect to Server: proxy)."),
           ("Connect", "connects and logs in. When the login fails, the reason is shown in the dialog.")],
          [308, 309, 701, 307]),
    308: ("connect", "Connect to Server: server and login", ["connect", "login", "user name", "password", "remember password"],
          "Type the server, its port, your user name and password and press Connect. Connect is enabled "
          "once the server, the port and the user name are filled in; the password may be empty.",
          [("Server and Port", "choosing a recent server selects the port it was used with; typing a new server empties the port."),
           ("Remember Password", "the password is kept in the desktop keyring for exactly this server, port and user name; "
            "it is never filled in for another server, port or user. Without a keyring the password is not remembered."),
           ("Login failures", "a refused connection, a time-out, a wrong password or a missing Blowfish user key is shown "
            "in red in the dialog itself; the server and user name you typed stay."),
           ("Blowfish port", "a login through the server's Blowfish port needs a Blowfish user key imported with "
            "Tools > Import Blowfish User Key.")],
          [160, 309, 701]),
    309: ("connect", "Connect to Server: proxy", ["proxy", "socks4", "socks5", "http proxy"],
          "The proxy part of the Connect to Server dialog (shown with Option >>) sets the proxy through which "
          "the client reaches the server. Each proxy type keeps its own values while the dialog is open.",
          [("Proxy type", "None, Socks4, Socks5 or Http."),
           ("Server name, Port", "the proxy's address and port (1 to 65535); used for every proxy type."),
           ("User name, Password", "the proxy login; Socks5 and Http only. Credentials are sent only when a user name is given."),
           ("Login Log", "this topic is also opened from the Login Log window, which lists your recent logins.")],
          [160, 308, 370]),
    701: ("connect", "Cannot connect to the server", ["connection failed", "error connecting", "refused", "time-out"],
          "The client could not reach the server. The message shown says why. Check, in this order:",
          [("Server and Port", "in the Connect to Server dialog: the name must resolve and the port must be the one the server listens on."),
           ("Proxy", "when you reach the server through a proxy, open Option >> in the Connect to Server dialog and check the "
            "proxy type, server, port and login."),
           ("Refused", "nothing listens on that port: the server is not running or the port is wrong."),
           ("Timed out", "a firewall drops the connection, or the server does not answer."),
           ("Certificate", "an SSL server whose certificate authority changed is refused until you accept the new authority.")],
          [308, 309]),
    570: ("connect", "Connection failure message", ["connection failed"],
          "Shows why a connection failed. The link \"here.\" opens the topic that explains how to resolve it; "
          "OK closes the message and returns to the Connect to Server dialog.",
          [], [701, 308]),
    307: ("connect", "Repositories", ["repository", "select repository"],
          "Choose the repository to work in. The list holds the repositories the login offered; the one you used "
          "last is selected. OK opens the chosen repository on the server; when the server refuses it, its message "
          "is shown and the dialog stays open. Close leaves you connected without a repository: File > Select "
          "Repository offers the list again.",
          [("OK or a double click", "opens the selected repository."), ("Close", "keeps the current state.")],
          [160]),
    304: ("connect", "Change Password", ["password", "change password", "password expiry"],
          "Changes your password on the server. The server may demand a change at your first login or when your "
          "password has expired; cancelling that change abandons the login. Each field takes at most 32 characters.",
          [("Old", "your current password; it is checked here and a wrong one never reaches the server."),
           ("New, Verify", "the new password, typed twice. An empty password is allowed after a warning."),
           ("OK", "sends the new password; the dialog closes when the server accepted it.")],
          [160]),
    100: ("main", "About", ["about", "version"],
          "Shows the product name and version. OK closes it.", [], [0]),
    # --- main window --------------------------------------------------------------------------
    393: ("main", "Pending Checkins pane", ["pending checkins", "check in", "comment"],
          "Lists the files you have checked out, each with a check box. The toolbar and the list's menu act on the "
          "checked rows: check in, undo check out, compare with the latest version, view the local file, shelve "
          "and unshelve. The comment box and Keep Checked Out apply to the next check in.",
          [("Check In", "checks in the checked files with the comment."),
           ("Undo Check Out", "gives the checked files back without changes."),
           ("Compare", "shows the differences against the server's latest version."),
           ("Refresh", "reads the list again.")],
          [305, 390, 391]),
    352: ("labels", "Label Rename", ["label", "rename label"],
          "Renames a label shown in the Show Labels window. OK is enabled for a new name that is not empty and "
          "differs from the old one other than in letter case; a name already applied to the item is refused.",
          [], [274]),
    # --- files --------------------------------------------------------------------------------
    313: ("files", "Get Latest Version", ["get", "get latest version", "working folder"],
          "Copies the server's latest version of the selected files, or of the current project, into the working "
          "folder. Hold Shift while choosing the command to see this dialog when it is switched off.",
          [("To", "the folder the files go to; Build tree puts a project's files into a tree of folders there "
            "instead of the working folders."),
           ("Recursive", "includes the sub-projects of a project."),
           ("Make Writable", "leaves the copies writable."),
           ("Advanced >>", "Replace Writable (what to do with a writable local file), Set file time and End of line."),
           ("Only show this dialog when the Shift key is down", "the same switch is on the Command Dialogs options page.")],
          [320, 363]),
    306: ("files", "Check Out", ["check out", "exclusive lock"],
          "Checks out the selected files, or the files of the current project, so that you can change them.",
          [("Comment", "why you check the files out."),
           ("Recursive", "includes the sub-projects."),
           ("Don't get local copy", "checks out without replacing your local file."),
           ("Request exclusive lock", "asks the server to let no one else check the files out."),
           ("Advanced >>", "what to do with a writable local file and which file time to set.")],
          [305, 326]),
    305: ("files", "Check In", ["check in", "comment"],
          "Sends your changed files to the server and ends their check out.",
          [("From", "the folder the changed files are taken from; Override working folders uses it instead of the "
            "working folders."),
           ("Comment", "describes the change; the repository's preset comments can be chosen."),
           ("Keep checked out", "checks the files in and keeps them checked out."),
           ("Remove local copy", "deletes the local files after the check in."),
           ("Unchanged files", "the General options page decides whether they are checked in, undone or asked about.")],
          [306, 393, 335]),
    326: ("files", "Undo Check Out", ["undo check out"],
          "Ends a check out without sending changes.",
          [("Local copy", "Leave keeps your file, Replace gets the server's version, Delete removes the local file."),
           ("Recursive", "includes the sub-projects of a project.")],
          [306, 372]),
    320: ("files", "Set Working Folder", ["working folder", "local folder"],
          "Maps a server project to a folder on this computer. Gets, check outs and check ins of the project's files "
          "use that folder; sub-projects use sub-folders of the same names unless they have folders of their own.",
          [("Folder tree", "pick a folder, or type a path, absolute or relative to the picked folder."),
           ("New Folder", "creates a folder under the picked one."),
           ("Empty name", "removes the mapping.")],
          [313]),
    328: ("files", "Deploy", ["deploy", "web deploy", "ftp"],
          "Copies the selected files to the deploy locations set for their projects. Each row is one file and one "
          "location; only checked rows are deployed.",
          [("Make writable", "leaves deployed files writable."), ("OK", "enabled while at least one row is checked.")],
          [377]),
    377: ("files", "Login FTP Server", ["ftp", "deploy"],
          "Asks the login of an FTP deploy location. Anonymous sends no user name or password.", [], [328]),
    327: ("files", "View or Edit: view", ["view file", "edit file", "double click"],
          "A double click on a file asks whether to view the server's copy or to check the file out and edit it, and "
          "with which program. OK remembers the choice unless Shift is held.",
          [("View", "opens a copy of the server's version read-only."),
           ("Edit", "checks the file out and opens the working copy."),
           ("Program", "the viewer set on the External Programs options page, or the desktop's default.")],
          [312, 365]),
    312: ("files", "View or Edit: edit", ["edit file"],
          "The same question as View or Edit, with editing proposed: the file is checked out and the working copy is "
          "opened in the editor.", [], [327, 306]),
    201: ("files", "View or Edit", ["view file", "edit file"],
          "Choose whether to view the server's copy of the file or check it out and edit it.", [], [327, 312]),
    # --- items --------------------------------------------------------------------------------
    302: ("items", "Add Files", ["add files", "add folder", "new project"],
          "Browses the local disk and adds files to the current project. The folder tree is on the left and the "
          "selected folder's files on the right, filtered by file type.",
          [("Add", "adds the selected files (list focused) or the selected folder as a new project (tree focused)."),
           ("File types", "the groups set on the File Types options page.")],
          [329, 332]),
    329: ("items", "Add File", ["add file", "file type", "binary"],
          "Asks the comment and the file type of the files being added.",
          [("File type", "Auto detect decides for each file; or choose text or binary.")], [302]),
    332: ("items", "Add Folder", ["add folder"],
          "Adds a local folder as a new sub-project, with a comment, the file type and, with Recursive, its sub-folders.",
          [], [302]),
    310: ("items", "Create Project", ["create project", "new project"],
          "Creates a sub-project of the current project. The name is checked before it is sent; the dialog stays open "
          "when the server refuses it.", [], [302]),
    311: ("items", "Delete", ["delete", "destroy", "purge"],
          "Deletes the listed files or projects from the server. Deleted items can be recovered from the project's "
          "properties unless Destroy permanently is checked.", [], [354, 385]),
    319: ("items", "Rename", ["rename"],
          "Renames the selected file or the current project on the server. The dialog closes when the rename succeeded.",
          [], []),
    318: ("items", "Move to", ["move"],
          "Moves the selected project into the project picked in the tree, with an optional comment.", [], []),
    321: ("items", "Share to", ["share", "branch after share"],
          "Shares the selected files, or the current project, into the project picked in the tree. A shared file is "
          "one item seen in several projects.",
          [("Branch after share", "makes the shared copy independent at once."),
           ("Recursive", "includes the sub-projects of a shared project.")],
          [340, 303, 425]),
    340: ("items", "Branch to", ["branch"],
          "Branches a project at a version or label, or a file at a version, into the project picked in the tree "
          "under a new name.", [], [321, 425]),
    135: ("items", "Share to / Branch", ["share", "branch"],
          "Picks the project that receives a share or a branch.", [], [321, 340]),
    303: ("items", "Branch", ["branch"],
          "Makes the selected shared items independent of their other projects. Type a comment; for a project, "
          "Recursive branches its sub-projects too.", [], [317]),
    425: ("items", "New Name", ["branch", "share", "name"],
          "Asks the name of a shared or branched project; the source's name is proposed.", [], [321, 340]),
    317: ("items", "Merge Branches", ["merge branches", "branch"],
          "Shows the branch tree of a file. Select a branch and press Merge to merge its changes into the file; "
          "Links shows the projects that share the selected branch.", [], [303, 353]),
    358: ("items", "Rollback", ["rollback", "version"],
          "Takes a file back to an earlier version. The versions after it are removed from the server; type a comment "
          "and press OK.", [], [342]),
    243: ("items", "New Folder", ["folder", "working folder"],
          "Asks the name of a local folder to create.", [], [320]),
    330: ("options", "Add File Group", ["file group", "file types"],
          "Asks the name of a new file group: letters, digits and blanks.", [], [367]),
    331: ("options", "Add File Type", ["file type"],
          "Asks a file type: letters and digits only.", [], [367]),
    195: ("options", "File group or file type name", ["file group"],
          "Asks the name of a new file group or file type.", [], [330, 331]),
    278: ("options", "File group name", ["file group"],
          "Asks the name of a new file group or file type. OK is enabled while the name is not empty.", [], [367]),
    # --- reading the main window (reached from the contents, the index and the pages that link them) ---
    900: ("main", "The main window", ["main window", "file list", "project tree", "keys", "select all"],
          "The Project Tree on the left shows the projects of the repository; selecting one lists its files in the "
          "file list on the right, above which the project's working folder is shown as a link that opens the folder. "
          "The Source location bar above both takes a server path (\"$/...\"): type one and press Enter to go there. "
          "The Output pane below reports every operation; the Pending Checkins pane lists your checked-out files.",
          [("Project Tree", "click a project to list its files; its sub-projects are read from the server when it is "
            "first opened. A grey project has no working folder yet: use Set Working Folder (Ctrl+D) before you get "
            "files. The tree scrolls sideways when a deep name is wider than the pane."),
           ("File list", "one row per file with the columns chosen on the File List Columns options page. Click a "
            "column title to sort by it; drag a title to move the column; drag a title's edge to resize it. The last "
            "column takes the room the others leave. The row colours follow the Status column."),
           ("Selecting files", "click, Shift+click and Ctrl+click select rows; Ctrl+A in the file list selects every "
            "row. The selection is kept when the list is read again (F5)."),
           ("Commands", "the item commands act on the selected files when the file list was clicked last, and on "
            "the selected project when the tree was. Right-click either for its menu."),
           ("Double click", "opens a file for viewing or editing, as the General options page says."),
           ("Keys", "Ctrl+A (outside the file list) Add Files, Ctrl+G Get Latest Version, Ctrl+K Check Out, Ctrl+U "
            "Check In, Ctrl+F Show Differences, Ctrl+H Show History, Ctrl+D Set Working Folder, F5 Refresh File List, "
            "Ctrl+Shift+L Select All, Del Delete, F2 Rename, F1 this help.")],
          [901, 902, 903, 393, 320, 313]),
    901: ("main", "File status values", ["status", "normal", "missing", "old", "modified", "unknown", "status column"],
          "The Status column of the file list compares your local copy in the working folder with the server. The "
          "row's text colour says the same; the colours are set on the File Status Color options page.",
          [("Normal", "your copy is the server's latest version and unchanged since the client wrote it. Nothing to do."),
           ("Old", "your copy is an older version than the server's, and unchanged. Get Latest Version (Ctrl+G) "
            "brings it up to date."),
           ("Modified", "your copy was changed since the client wrote it (its file time differs), or it is newer than "
            "the server's version. Check it in when it is checked out to you; otherwise check it out first, or get the "
            "latest version to drop your change (a writable changed copy is asked about, see Merging when you get)."),
           ("Missing", "there is no local copy, or the project has no working folder. Get Latest Version fetches it; "
            "set a working folder first when the project has none."),
           ("Unknown", "a local file is there but the client has no record of having written it (it was copied in by "
            "hand, or got before the client kept its records). Get Latest Version or Show Differences sorts it out."),
           ("Local Version", "the version your copy was got at; empty for Missing and Unknown files.")],
          [900, 902, 386, 313, 305, 905]),
    902: ("main", "Icons", ["icons", "pinned", "checked out", "exclusive lock", "shared", "cloaked", "web project"],
          "The icons beside files and projects show their state on the server.",
          [("Plain page", "a file nobody has checked out."),
           ("Page with a red dot", "a pinned file: the project is held at one version of it; unpin it to get newer ones."),
           ("Two pages", "a file shared with other projects."),
           ("Page with a tick", "a checked-out file: red when you may be among the holders, blue when only others hold "
            "it. Two ticks: several users have it checked out."),
           ("Page with a padlock", "a file checked out with an exclusive lock: nobody else can check it out until it is "
            "checked in or the check out is undone."),
           ("Folder", "a project. Projects cloaked for you and web projects (Web Deploy is offered for them and "
            "everything below them) have folder icons of their own."),
           ("Project names in grey", "projects without a working folder on this computer (the Missing Text colour "
            "of the File Status Color options page)."),
           ("Labels", "in label lists a tag marks a label; labels inherited from a project above, and labels of "
            "pinned files, have tags of their own.")],
          [901, 900, 274]),
    903: ("main", "The Output pane", ["output", "output pane", "errors", "clear status window"],
          "Every operation writes what it does to the Output pane, one line per step or file: black lines report "
          "progress and success, red lines errors. An error brings the pane to the front.",
          [("Reading a red line", "it names the file and the reason; the operation went on with the other files. Fix the "
            "cause (a read-only or locked file, a missing working folder, a name the server refused) and run the "
            "command again for that file."),
           ("Edit > Clear Status Window", "empties the pane."),
           ("Length", "the pane keeps the number of lines set on the View options page (0 to 500000) and drops the "
            "oldest; 0 keeps it empty."),
           ("Copy", "select lines with the mouse and copy them with Ctrl+C, for example to send them to an administrator.")],
          [900, 371]),
    904: ("files", "Merging when you check in", ["merge", "check in", "conflict", "newer version"],
          "When you check in a file that someone else checked in after you checked it out (both of you held a shared, "
          "not exclusive, check out), the server's version is newer than the one you started from. The client then "
          "merges before it sends your file:",
          [("What happens", "the version you checked out and the server's newer version are fetched to temporary files, "
            "and the merge program set on the External Programs options page (or an installed one such as meld when "
            "that is empty) opens with the two versions and your local file. Save the merged result into your file and "
            "close the program; the merged file is then checked in."),
           ("When the merge fails", "no merge program, a program that cannot start, or a result that cannot be read "
            "fails that file with a red line in the Output pane; it stays checked out to you and your local file keeps "
            "what the program left in it. Fix the file and check it in again."),
           ("Avoiding merges", "check out with Request exclusive lock, or get the latest version (with Replace Writable "
            "set to Merge) before you check in.")],
          [305, 905, 365, 306]),
    905: ("files", "Merging when you get", ["merge", "get", "writable file", "replace writable"],
          "A get meets a local copy that is writable and changed. What happens is set by Replace Writable in the "
          "Advanced part of the Get Latest Version dialog: Ask, Replace, Skip or Merge.",
          [("Ask", "a question for each such file: replace it, leave it, or, when it is checked out to you and the "
            "server has a newer version than the one you checked out, merge. Apply to all items answers the same for "
            "the rest of the run; Cancel stops the get."),
           ("Merge", "the server's newer version and the version you checked out are fetched, and the merge program "
            "opens with them and a copy of your file. Only when the program ends normally is your file replaced by the "
            "merged copy; otherwise your file stays as it was and the file fails with a red line."),
           ("Replace", "overwrites your copy with the server's version; your changes are lost."),
           ("Skip", "leaves your copy as it is.")],
          [313, 904, 373, 357, 365]),
    # --- labels -------------------------------------------------------------------------------
    316: ("labels", "Label", ["label"],
          "Applies a new label, with a comment, to the selected items. A label marks the versions the items have now.",
          [], [274, 351]),
    274: ("labels", "Show Labels", ["labels", "show labels"],
          "Lists the labels of an item. The window's commands compare, view, get, branch, pin, rename and delete the "
          "selected labels.", [("Labels", "the item's own labels and, when asked, those inherited from projects above."),
                               ("Recursive Labels", "the labels of the item and everything below it.")], [324, 352]),
    324: ("labels", "Labels pages", ["labels", "recursive labels", "inherited labels"],
          "The two pages of the Show Labels window: Labels lists the item's own labels (and inherited ones while "
          "Show inherited labels is checked); Recursive Labels lists the labels of everything below it.", [], [274]),
    351: ("labels", "Label Promotion", ["label promotion", "label"],
          "Shows what a project label holds: projects on the left, the selected project's labelled files on the right. "
          "Here you can add items to the label, remove them or change the version of a labelled file.",
          [], [333, 334]),
    361: ("labels", "Label Promotion: view only", ["label promotion"],
          "The read-only form of the Label Promotion window: it shows what the label holds and changes nothing.",
          [], [351]),
    172: ("labels", "Label Promotion window", ["label promotion"],
          "The Label Promotion window shows what a project label holds and lets you change it: see Label Promotion "
          "for its controls and Label Promotion: view only for its read-only form.", [], [351, 361]),
    333: ("labels", "Add to Label", ["label"],
          "Lists the items of a project the label does not hold yet; select those to add.", [], [351]),
    334: ("labels", "Change File Version", ["label", "version"],
          "Lists the other versions of a labelled file; pick the one the label should hold.", [], [351]),
    # --- history and search -------------------------------------------------------------------
    342: ("history", "History Explorer", ["history", "versions"],
          "Lists the history of a file or project. Select versions to view, compare, get, roll back, label or see "
          "their details; Refresh runs the query again.", [], [347, 360, 358]),
    347: ("history", "History Options: General", ["history options", "history query"],
          "What the history query lists: the file's or project's history, by item or by version. Also opened by "
          "Diff Against Item's Label, which lists an item's labels for a comparison.",
          [], [345, 349, 346, 343, 344, 348]),
    345: ("history", "History Options: Dates", ["history options", "dates"],
          "Limits the history to a range of dates or versions.", [], [347]),
    349: ("history", "History Options: Users", ["history options", "users"],
          "Limits the history to the actions of chosen users.", [], [347]),
    346: ("history", "History Options: File Names", ["history options"],
          "Limits the history of a project to chosen file names or patterns.", [], [347]),
    343: ("history", "History Options: Actions", ["history options", "actions"],
          "Limits the history to chosen kinds of action (check in, add, delete, label ...).", [], [347]),
    344: ("history", "History Options: Comments", ["history options", "comments"],
          "Limits the history to entries whose comment contains a text.", [], [347]),
    348: ("history", "History Options: Sort", ["history options", "sort"],
          "Sets the order of the history list.", [], [347]),
    360: ("history", "Version Details", ["version details", "change set", "comment"],
          "Shows one version: the items its change set modified and its comment, which you may edit. Closing asks "
          "whether to save a changed comment.", [], [342]),
    384: ("history", "Select Version", ["version"],
          "Lists the history of a file or project; pick a version. You can also view a version or open its details.",
          [], [360]),
    325: ("history", "Search for Status", ["search", "checked out"],
          "Finds checked-out files: every checked-out file or those of one user, in the current project, its "
          "sub-projects or the whole repository.", [], [359]),
    382: ("history", "Search for Wildcard", ["search", "wildcard", "pattern"],
          "Finds files whose names match a pattern (* and ?), optionally filtered by check-in date and size.",
          [], [359]),
    359: ("history", "Search Result", ["search result"],
          "Lists the files a search found. The buttons view, get, check out, check in, undo, compare, show history, "
          "deploy and export the selected rows.", [], [325, 382]),
    362: ("history", "View Project", ["view project", "version", "label"],
          "Shows a project as it stood at a version or label: its sub-projects as a tree and the files with the "
          "versions, dates and sizes they had then.", [], [342]),
    381: ("history", "Annotate", ["annotate", "changed lines"],
          "Shows a file line by line beside the version that last changed each line, with its date and user.", [], [342]),
    285: ("history", "Items in Repository", ["project", "pick"],
          "Picks a server project or file from the project tree. Projects are read from the server when first opened.",
          [], []),
    353: ("history", "Links", ["links", "share"],
          "Lists the projects that share an item.", [], [338]),
    # --- compare and properties ---------------------------------------------------------------
    260: ("compare", "Show Differences", ["differences", "compare"],
          "Compares two sides, each a local path or a server path at its latest version, a version or a label. Two "
          "files open in the compare program; two folders or projects open the Project Difference window.",
          [("Local Path...", "picks a local file or folder."), ("Version, Label", "compares an older state of the server item.")],
          [322, 341, 350, 364]),
    322: ("compare", "Show Differences: files", ["differences"],
          "Compares two files in the compare program set on the External Programs options page.", [], [260, 365]),
    341: ("compare", "Show Differences: projects", ["differences", "project difference"],
          "Compares two folders or projects; the Project Difference window lists the files that differ.", [], [260, 364]),
    350: ("compare", "Show Differences: labels", ["differences", "label"],
          "Compares an item with its state at a label.", [], [260]),
    355: ("compare", "Project properties: General", ["properties", "cloak"],
          "The project's counts, version, date and comment. \"This project is cloaked for me\" marks the project as "
          "cloaked for your account.", [], [354, 356]),
    354: ("compare", "Project properties: Deleted Items", ["deleted items", "recover", "purge"],
          "The items deleted from the project; select them to recover or purge them.", [], [355]),
    356: ("compare", "Project properties: Rights", ["rights"], "Your rights on the project, one per line.", [], [355]),
    336: ("compare", "File properties: General", ["properties", "binary", "mergeable"],
          "The file's name, version, date, size and comment, and whether it is binary or mergeable (locked while the "
          "file is checked out or pinned).", [], [337, 338, 339]),
    337: ("compare", "File properties: Check Out Status", ["check out status"],
          "Who has the file checked out, where, and the details of the selected check out.", [], [336]),
    338: ("compare", "File properties: Links", ["links", "share"],
          "The projects that share the file.", [], [336]),
    339: ("compare", "File properties: Paths", ["paths", "branch"],
          "The file's branch tree with the version range of each branch.", [], [336]),
    # --- shelving -----------------------------------------------------------------------------
    390: ("shelve", "Shelve", ["shelve", "shelveset"],
          "Stores your pending changes on the server as a shelveset without checking them in. Check the files, type a "
          "shelveset name and a comment.", [], [391, 393]),
    391: ("shelve", "Unshelve", ["unshelve", "shelveset"],
          "Lists the shelvesets; unshelving copies the shelved files into the working folders of their projects.",
          [], [392, 390]),
    392: ("shelve", "Shelveset Details", ["shelveset"],
          "One shelveset's name, user, date, comment and files; check the files to unshelve and whether to keep the "
          "shelveset on the server.", [], [391]),
    # --- questions ----------------------------------------------------------------------------
    357: ("questions", "Replace local file", ["writable file", "replace"],
          "Your local copy is writable and changed, and the server's version cannot be merged into it. Leave this file "
          "keeps yours; the other choice replaces it. Apply to all items answers the same for the rest of the run.",
          [], [373]),
    372: ("questions", "Undo check out of a changed file", ["undo check out"],
          "The file was changed since it was checked out. Undo check out discards the change; Do not undo keeps the "
          "check out.", [], [326]),
    373: ("questions", "Writable local file", ["merge", "replace", "writable file"],
          "Your local copy is writable and changed, and the server's version can be merged into it: Replace, Merge or "
          "Leave. Apply to all items answers the same for the rest of the run.", [], [357]),
    164: ("questions", "Yes / No question", ["question"],
          "A question asked about each item of a run. Yes All and No All answer it for the rest of the run.", [], [335, 385]),
    335: ("questions", "Check in unchanged files", ["unchanged file", "check in"],
          "A file to check in has not changed. Yes checks it in anyway; No undoes its check out. The General options "
          "page can answer this once for all.", [], [305, 369]),
    385: ("questions", "Purge deleted items", ["purge", "destroy"],
          "Asks before items are removed from the server for good.", [], [311, 354]),
    389: ("questions", "Checked out elsewhere", ["checked out", "question"],
          "The file is checked out by another user or in another folder; Yes goes on, No skips it.", [], [306]),
    # --- options ------------------------------------------------------------------------------
    369: ("options", "Options: General", ["options", "temp folder", "delta transfer", "double click"],
          "What a double click on a file does, how unchanged check-ins are handled, the connection type, visual merge, "
          "delta transfer, recursive operations and the folder for temporary files.", [], [368, 363]),
    368: ("options", "Options: Files", ["options", "read-only", "line ends"],
          "What happens to local copies after check in and delete, read-only copies, how files are compared, file "
          "times and line ends.", [], [369]),
    364: ("options", "Options: Difference", ["options", "differences", "ignore whitespace"],
          "What the compare ignores (line ends, case, white space, tabs) and which rows the project difference shows.",
          [], [260]),
    363: ("options", "Options: Command Dialogs", ["options", "command dialogs", "shift"],
          "Which commands show their options dialog. A command whose dialog is switched off shows it when you hold Shift.",
          [], [313, 306]),
    365: ("options", "Options: External Programs", ["options", "editor", "viewer", "compare program", "merge program"],
          "The viewer and editor and the compare and merge programs, with their argument templates. Empty fields use "
          "an installed compare program.", [], [322]),
    367: ("options", "Options: File Types", ["options", "file types", "file group"],
          "Named groups of file types offered as filters of the file list. The first group, All Files, cannot be "
          "changed.", [], [330, 331]),
    370: ("options", "Options: Proxy", ["options", "proxy"],
          "The proxy through which the client reaches the server. Socks4 takes no login; the password is kept in the "
          "desktop keyring.", [], [309]),
    371: ("options", "Options: View", ["options", "output pane", "lines"],
          "How many lines the Output pane keeps (0 to 500000).", [], []),
    366: ("options", "Options: File List Columns", ["options", "columns"],
          "Which optional columns the file list shows.", [], []),
    386: ("options", "Options: File Status Color", ["options", "colours", "status"],
          "The text colours of the file list's rows by local status.", [], []),
}

# More for pages reached from a window: what each control does and what to do next. Appended to the
# topic's introduction and control list.
MORE = {
    100: ("The About box names the product, its version and its maker; it changes nothing.", [("OK", "closes it.")]),
    311: ("OK asks \"Delete all specified items?\" (or, with Destroy permanently, whether to destroy them); Yes "
          "deletes, No, the default button, deletes nothing and closes the dialog. When the Files options page says "
          "to remove local copies after a delete, you are asked about each local copy as well.",
          [("Item list", "the files or the project about to be deleted."),
           ("Destroy permanently", "removes the items for good: they cannot be recovered later."),
           ("OK", "asks the last question, then deletes."), ("Close", "deletes nothing.")]),
    319: ("Type the new name and press OK; a name the server refuses, or an invalid one, is reported and the dialog "
          "stays open so that you can change it.",
          [("New Name", "the item's new name, without a path."), ("OK", "renames."), ("Close", "renames nothing.")]),
    318: ("Pick the target project in the tree, type a comment if you like, and press OK.",
          [("Project", "the project picked in the tree."), ("Comment", "kept with the move in the history."),
           ("OK", "moves the project; the tree shows it at its new place."), ("Close", "moves nothing.")]),
    310: ("Type the name and, if you like, a comment; OK stays disabled while the name is blank.",
          [("Project", "the new project's name."), ("Comments", "kept with the project."),
           ("OK", "creates the project under the current one; it then appears in the tree."),
           ("Close", "creates nothing.")]),
    316: ("Type the label's name and an optional comment and press OK. Show Labels lists the labels afterwards.",
          [("Label", "the label's name."), ("Comments", "kept with the label."), ("OK", "applies the label."),
           ("Close", "applies nothing.")]),
    342: ("Select one or more rows, then press a button. The list's columns can be sorted by clicking their titles.",
          [("View", "opens the selected version of a file read-only."),
           ("Details", "opens Version Details for the selected version."),
           ("Get", "gets the selected version into the working folder."),
           ("Diff", "one selected version is compared (a file in the compare program, a project in the Project "
            "Difference window); two selected versions are compared with each other."),
           ("Annotate", "shows who last changed each line, up to the selected version."),
           ("Label", "labels the selected version."), ("Branch", "branches the item at the selected version."),
           ("Pin", "pins the file at the selected version (or unpins it)."),
           ("Rollback", "takes the file back to the selected version."),
           ("Refresh", "runs the query again."), ("Export", "writes the list to a file."),
           ("Close", "closes the window.")]),
    360: ("", [("Items", "the files and projects the change set changed."),
               ("Comment", "the version's comment; edit it and close to be asked whether to save it."),
               ("Close", "closes the window.")]),
    384: ("Select a version and press OK to use it; View shows the selected version of a file first.", []),
    359: ("Select rows and press a button; the buttons act on the selected files.",
          [("View", "opens the server's copy read-only."), ("Get Latest Version", "gets the files."),
           ("Check Out, Check In, Undo Check Out", "the file commands, with their dialogs."),
           ("Show Differences", "compares the file with its local copy."),
           ("Show History", "opens the History Explorer."), ("Web Deploy", "deploys the files."),
           ("Export", "writes the list to a CSV or text file."), ("Close", "closes the window.")]),
    325: ("", [("Display all checked out files", "lists every checked-out file."),
               ("Display files checked out to", "lists the files of the chosen user."),
               ("Search area", "the current project (with its sub-projects) or all projects."),
               ("OK", "runs the search; the Search Result window shows what it found.")]),
    382: ("", [("Wildcard", "the name pattern; * stands for any run of characters, ? for one."),
               ("Search Area", "the current project or all projects."),
               ("Check In Date", "no filter, the past days, or a range of dates."),
               ("File Size", "no filter, smaller than, or larger than a size."),
               ("OK", "runs the search; the Search Result window shows what it found.")]),
    362: ("", [("View", "opens the selected file as it was."), ("Get", "gets the selected items at that state."),
               ("Branch", "branches the project at that state."), ("Close", "closes the window.")]),
    351: ("Select a project on the left and a file on the right, then use the menu or the keys.",
          [("Add (Ins)", "adds items of the project to the label."),
           ("Delete (Del)", "removes the selected files, or the selected project, from the label."),
           ("Change Version (Ctrl+V)", "makes the label hold another version of the selected file."),
           ("View File", "opens the labelled version of the file."), ("Refresh (F5)", "reads the label again."),
           ("Revert", "takes back a changed label name."), ("Exit", "closes the window.")]),
    333: ("Select the items and press OK; Cancel adds nothing.", []),
    334: ("Select a version and press OK; Cancel changes nothing.", []),
    274: ("Select labels and use the menu or the right-click menu: Diff compares, View opens the labelled version, "
          "Get gets it, Branch branches it, Pin and Unpin pin the file at the labelled version, Rename (F2) and "
          "Delete (Del) change the label, Label Promotion opens the label's contents. F5 reads the list again; "
          "Escape closes the window.", []),
    324: ("Select labels and use the window's menu or the right-click menu. Filter items narrows the Recursive "
          "Labels page to files or projects; Act recursively applies the commands to everything below.", []),
    302: ("Pick a folder on the left; its files that the project does not hold yet are listed on the right. Select "
          "files and press Add, or click the tree and press Add to add the folder. Ctrl+A selects all the files. The "
          "browser stays open until Close, so that you can add from several folders.",
          [("List files of type", "narrows the list to one group of file types."),
           ("Close", "closes the browser.")]),
    329: ("", [("Comment", "kept with the new files."), ("OK", "adds the files."), ("Cancel", "adds nothing.")]),
    332: ("", [("Comment", "kept with the new project and its files."),
               ("Recursive", "adds the sub-folders as sub-projects."),
               ("File type", "Auto detect decides for each file; or choose text or binary."),
               ("OK", "adds the folder."), ("Cancel", "adds nothing.")]),
    390: ("", [("Files", "check the files to shelve."), ("Name, Comment", "the shelveset's name and a comment."),
               ("OK", "stores the shelveset; with Preserve Pending Changes Locally cleared your check outs are "
                "undone afterwards.")]),
    391: ("Select a shelveset and press Unshelve, or Details to choose its files first. Delete removes a shelveset "
          "from the server.", []),
    392: ("", [("Files", "check the files to unshelve."), ("OK", "unshelves the checked files.")]),
    357: ("", [("Leave this file", "keeps your copy; the get skips it."),
               ("Replace", "overwrites your copy with the server's version; your change is lost."),
               ("Apply to all items", "answers the same for the rest of the run.")]),
    373: ("See Merging when you get for what Merge does.",
          [("Replace", "overwrites your copy with the server's version."),
           ("Merge", "merges the server's changes into your copy with the merge program."),
           ("Leave", "keeps your copy as it is.")]),
    164: ("", [("Yes, No", "answer for this item."), ("Yes All, No All", "answer for every item left in this run.")]),
    389: ("", [("Yes", "goes on with this file here."), ("No", "skips the file."),
               ("Yes All, No All", "answer the same for the rest of the run.")]),
    371: ("", [("Lines In Status Window", "how many lines the Output pane keeps; see The Output pane.")]),
    366: ("Check the columns to show; the file list shows them after OK. Name is always shown.", []),
    386: ("Choose the colour of each status; see File status values for what each status means.", []),
    243: ("Type the name and press OK; the folder is created under the folder picked in the tree.", []),
    353: ("Select a project to see where the item is shared; Close closes the window.", []),
    381: ("Click a line to see its version's details beside it; the colours mark blocks of lines changed together. "
          "Exit or Escape closes the window.", []),
    285: ("Pick the project or file in the tree and press OK; Cancel picks nothing.", []),
}


CONTENTS_INTRO = ("The client keeps files in repositories on a server. Connect to a server, choose a repository, "
                  "map projects to working folders, and get, check out and check in files. Every window has a "
                  "Help button and answers F1.")


def page(title, body):
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head>\n<body>\n%s</body></html>\n"
            % (html.escape(title), body))


def link(topic_id):
    if topic_id == 0:
        return '<a href="contents.html">Contents</a>'
    return '<a href="topic%d.html">%s</a>' % (topic_id, html.escape(TOPICS[topic_id][1]))


# Pages that point to the pages explaining what they show or start.
SEE_ALSO = {305: [904], 306: [904], 313: [905], 373: [905], 357: [905], 386: [901], 366: [901], 371: [903],
            393: [904, 900], 160: [900], 307: [900]}


def topic_page(topic_id):
    _, title, _, intro, controls, related = TOPICS[topic_id]
    related = related + [t for t in SEE_ALSO.get(topic_id, []) if t not in related]
    more_intro, more_controls = MORE.get(topic_id, ("", []))
    intro = (intro + " " + more_intro).strip()
    known = {name for name, _ in controls}
    controls = controls + [c for c in more_controls if c[0] not in known]
    body = "<h1>%s</h1>\n<p>%s</p>\n" % (html.escape(title), html.escape(intro))
    if controls:
        body += "<ul>\n" + "".join("<li><b>%s</b>: %s</li>\n" % (html.escape(c), html.escape(t)) for c, t in controls) + "</ul>\n"
    body += "<p>See also: %s</p>\n" % ", ".join([link(r) for r in related] + [link(0)])
    return page(title, body)


# Pages that only stand in for another page of the same window; the contents list that page alone.
NOT_IN_CONTENTS = {172}


def contents_page():
    body = "<h1>%s Help</h1>\n<p>%s</p>\n" % (html.escape(PRODUCT), html.escape(CONTENTS_INTRO))
    for key, heading in SECTIONS:
        ids = sorted((t for t in TOPICS if TOPICS[t][0] == key and t not in NOT_IN_CONTENTS),
                     key=lambda t: TOPICS[t][1])
        body += "<h2>%s</h2>\n<ul>\n%s</ul>\n" % (html.escape(heading), "".join("<li>%s</li>\n" % link(t) for t in ids))
    body += '<p><a href="index.html">Index</a></p>\n'
    return page("Contents", body)


def index_page():
    entries = {}  # lower-case keyword: (shown form, topic ids); a title's own case wins
    for topic_id, (_, title, keywords, _, _, _) in TOPICS.items():
        for word in [title] + keywords:
            shown, ids = entries.setdefault(word.lower(), (word, set()))
            ids.add(topic_id)
            if word == title:
                entries[word.lower()] = (title, ids)
    body = "<h1>Index</h1>\n<ul>\n"
    for key in sorted(entries):
        shown, ids = entries[key]
        targets = sorted(ids, key=lambda t: TOPICS[t][1])
        body += "<li><b>%s</b>: %s</li>\n" % (html.escape(shown), ", ".join(link(t) for t in targets))
    body += "</ul>\n"
    return page("Index", body)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "help")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith(".html"):
            os.remove(os.path.join(folder, name))
    for topic_id in TOPICS:
        for related in TOPICS[topic_id][5]:
            assert related == 0 or related in TOPICS, (topic_id, related)
        with open(os.path.join(folder, "topic%d.html" % topic_id), "w", encoding="utf-8") as out:
            out.write(topic_page(topic_id))
    with open(os.path.join(folder, "contents.html"), "w", encoding="utf-8") as out:
        out.write(contents_page())
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as out:
        out.write(index_page())


if __name__ == "__main__":
    main()

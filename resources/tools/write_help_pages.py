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

# The controls of the View or Edit question, shared by its three topics.
VIEW_EDIT_CONTROLS = [
    ("View %s's copy of this file" % PRODUCT, "fetches the server's copy (the latest version, or the one "
     "chosen) into a temporary file and opens it; changes to that copy go nowhere."),
    ("Check out this file and edit it in your working folder", "checks the file out and opens your working copy. "
     "Disabled where the file cannot be edited, for example an old version from the history."),
    ("Use the system default application for this file type", "opens the file with the desktop's default program "
     "for its type."),
    ("Use Application", "opens the file with the program typed beside it; Browse... picks the program. It starts "
     "as the program set on the External Programs options page."),
    ("Arguments", "the program's arguments; %FILE% stands for the file, and without it the file is the last argument."),
    ("Only show this dialog when the Shift key is down", "when checked, View and Edit open the file at once and "
     "ask this question only while you hold Shift. Kept when you press OK; the Command Dialogs options page has the "
     "same switch (Edit And View)."),
    ("OK", "opens the file as chosen."), ("Cancel", "opens nothing."),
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
          "Shows why the client could not reach the server or log in: the server's name was not found, nothing "
          "answered at its port, the connection was refused or broken, or the proxy failed. Nothing was changed, "
          "neither on this computer nor on the server: no file was got or sent. Check the server's name and port "
          "(the port decides the transport) and the proxy settings, make sure the server is running and reachable "
          "from this computer, then press Connect again.",
          [("here.", "opens the topic that explains the causes of a failed connection and how to resolve them."),
           ("OK", "closes the message and returns to the Connect to Server dialog, which stays open so that you "
            "can correct what you typed and connect again.")], [701, 308]),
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
          "Shows the product's name and the version of this client. It only shows: nothing changes on this "
          "computer or on the server. Give this version when you report a problem or ask for help with the "
          "client.",
          [("Product name and link", "when the program knows its product page, the name at the top and the link "
            "below the version open that page in your web browser."),
           ("OK", "closes the box and returns to the main window.")], [0]),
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
          "Gives a label shown in the Show Labels window a new name. The label is renamed on the server, for every "
          "item it marks, and still marks the same versions; your working folders and local files are not "
          "touched. After OK the Show Labels window reads its lists again and shows the new name.",
          [("Old Name", "the label's name now."),
           ("New Name", "the name it gets; blanks at either end are dropped. OK is enabled for a name that is not "
            "empty and differs from the old one other than in letter case."),
           ("OK", "renames the label. A name already applied to the same item is refused with a message, and a "
            "rename the server refuses is reported in the Output pane; the dialog then stays open."),
           ("Cancel", "changes nothing.")], [274]),
    # --- files --------------------------------------------------------------------------------
    313: ("files", "Get Latest Version", ["get", "get latest version", "working folder"],
          "Copies the server's latest version of the selected files, or of the current project, into the working "
          "folder. Hold Shift while choosing the command to see this dialog when it is switched off.",
          [("To", "the folder the files go to; Build tree puts a project's files into a tree of folders there "
            "instead of the working folders. For one file, To is the file's local path: an existing folder typed "
            "there receives the file under its own name, as Browse gives it, while a path that names no existing "
            "folder is taken as the file's new name. A path that does not begin with / is below the folder "
            "first shown."),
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
          "Ends your check out of the selected files, or of the files of the selected project, without sending "
          "your changes: the server's versions stay as they were and the files are no longer checked out, so "
          "that others can check them out. A copy you changed is replaced or deleted only after you agree to lose "
          "the changes (see Undo check out of a changed file); a file checked out by another user, to another "
          "project or on another computer is asked about first (see Checked out elsewhere). The Output pane lists "
          "the files that were refused; check a file out again before you change it.",
          [("Local copy", "Leave keeps your file as it is, your changes included, and only ends the check out. "
            "Replace puts the server's version in place of your copy and gets a missing one; an unchanged copy "
            "is kept. Delete removes the local file. Replace and Delete touch only files in your working folder."),
           ("Recursive", "includes the files of the sub-projects of a project."),
           ("Override working folders", "shown with Recursive: the sub-projects' files are looked for in folders "
            "of the same names under this project's working folder, not in the sub-projects' own working "
            "folders."),
           ("Only show this dialog when the Shift key is down", "when checked, Undo Check Out runs at once with "
            "these choices and shows the dialog only while you hold Shift."),
           ("OK", "undoes the check outs."), ("Cancel", "changes nothing.")],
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
          "location; only checked rows are deployed. The files are copied as the server holds them; your working "
          "folder and the files' check outs stay as they are.",
          [("Make writable", "leaves deployed files writable."), ("OK", "enabled while at least one row is checked.")],
          [377]),
    377: ("files", "Login FTP Server", ["ftp", "deploy"],
          "Asks the login of an FTP deploy location that needs one, each time files are deployed there. When your "
          "connection to the server is not enciphered with SSL you are asked again before a user name and "
          "password are sent.",
          [("FTP Server", "the server, as the deploy location names it."),
           ("Anonymous", "logs in without a user name or password; the two fields are then disabled."),
           ("Username, Password", "your login on that FTP server."),
           ("OK", "deploys to that location with this login."), ("Close", "deploys nothing to that location.")],
          [328]),
    327: ("files", "View or Edit: view", ["view file", "edit file", "double click"],
          "Asked when you double-click a file, or choose View, while the choice is left to you: viewing the server's "
          "copy is proposed. Choose whether to view or to check out and edit, and with which program, then press OK.",
          VIEW_EDIT_CONTROLS, [312, 365, 369]),
    312: ("files", "View or Edit: edit", ["edit file"],
          "The View or Edit question with editing proposed (you chose Edit, or the General options page makes a "
          "double click edit): the file is checked out and your working copy opened in the program chosen below.",
          VIEW_EDIT_CONTROLS, [327, 306, 365]),
    201: ("files", "View or Edit", ["view file", "edit file"],
          "Asked when you double-click a file (or choose View or Edit) while the General options page leaves the "
          "choice to you: view the server's copy of the file, or check it out and edit your working copy, and with "
          "which program. The title names the file.",
          VIEW_EDIT_CONTROLS, [327, 312]),
    # --- items --------------------------------------------------------------------------------
    302: ("items", "Add Files", ["add files", "add folder", "new project"],
          "Browses the local disk and adds files to the current project. The folder tree is on the left and the "
          "selected folder's files on the right, filtered by file type.",
          [("Add", "adds the selected files (list focused) or the selected folder as a new project (tree focused)."),
           ("File types", "the groups set on the File Types options page.")],
          [329, 332]),
    329: ("items", "Add File", ["add file", "file type", "binary"],
          "Asks the comment and the file type of the files being added. OK sends the files to the server as new "
          "files of the project, version 1; they are not checked out afterwards, and your local files stay where "
          "they are (read-only when the Files options page says so). A file the project already holds is "
          "refused and reported in the Output pane. Check a new file out before you change it again.",
          [("Comment", "kept with the new files."),
           ("File type", "Mergeable files are text that can be merged when you get or check in; Binary files are "
            "always stored and replaced whole; Auto detect decides for each file by its contents."),
           ("OK", "adds the files."), ("Cancel", "adds nothing.")], [302]),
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
          "Branches a project as it stood at a version or a label, or a file at a version, into another project. The "
          "Branch dialog is the Share to dialog without its check boxes: pick the target project in the tree, type a "
          "comment and press Branch. For a project you are then asked its name in the New Name dialog, with the "
          "source's name proposed; the new branch appears under the project you picked.",
          [("Project", "the path of the project picked in the tree."),
           ("Project tree", "pick the project that receives the branch."),
           ("Comment", "kept with the branch in the history."),
           ("Branch", "branches; a failure is reported and the dialog stays open."),
           ("Close", "branches nothing.")],
          [321, 425, 342]),
    135: ("items", "Share to / Branch", ["share", "branch"],
          "The dialog that picks the project receiving a share or a branch. Share opens it as \"Share to\"; "
          "branching a version or a label from the history or label windows opens it as \"Branch\". Pick the "
          "project in the tree, type a comment if you like and press the button at the top right.",
          [("Project", "the path of the project picked in the tree; it follows the tree."),
           ("Project tree", "the repository's projects; a project's sub-projects are read from the server when you "
            "open it."),
           ("Comment", "kept with the share or the branch in the history."),
           ("Branch after share", "Share to only: makes the shared copy independent at once."),
           ("Recursive", "Share to of a project only: shares its sub-projects too."),
           ("Share, Branch", "does it; Share is disabled while files would be shared into the project they are in."),
           ("Close", "shares and branches nothing.")],
          [321, 340]),
    303: ("items", "Branch", ["branch"],
          "Makes the selected shared files, or the selected project, independent of the other projects that share "
          "them: later check ins in one project no longer show in the others. Type a comment and press OK.",
          [("Comment", "kept with the branch in the history."),
           ("Recursive", "for a project: branches its sub-projects too. Disabled for files."),
           ("OK", "branches; when that fails, the dialog stays open."), ("Cancel", "branches nothing.")],
          [317, 321]),
    425: ("items", "New Name", ["branch", "share", "name"],
          "Asks the name of the project that a share or a branch creates in the target project. The source project's "
          "name is proposed; change it when the target already holds a project of that name.",
          [("Name", "the new project's name, without a path. A name the client cannot accept is explained in a "
            "message and the dialog stays open."),
           ("OK", "enabled while the name is not empty; goes on with the share or the branch."),
           ("Cancel", "abandons the share or the branch.")],
          [321, 340]),
    317: ("items", "Merge Branches", ["merge branches", "branch"],
          "Shows the branch tree of the selected file: the projects in which it was branched into an independent "
          "copy. Select a branch and press Merge to merge its changes into the file; the dialog closes once the merge "
          "is done.",
          [("Projects with independent branches", "the file's branch tree; select a branch."),
           ("Merge", "merges the selected branch's changes; enabled for a branch that can be merged."),
           ("Links", "shows the projects that share the selected branch (the Links for window)."),
           ("Close", "merges nothing.")],
          [303, 353]),
    358: ("items", "Rollback", ["rollback", "version"],
          "Takes a file back to the version chosen in the History Explorer. The versions after it are removed from "
          "the server for good, so check that the line at the top names the version you mean.",
          [("File ... at version ...", "the file and the version it goes back to."),
           ("Comment", "kept with the rollback."),
           ("OK", "rolls back; when that fails, the dialog stays open."),
           ("Cancel", "changes nothing.")],
          [342]),
    243: ("items", "New Folder", ["folder", "working folder"],
          "Asks the name of a local folder to create, from the New Folder button of Set Working Folder. The folder "
          "is created under the folder picked in that dialog's tree and is then picked itself.",
          [("New Folder", "the folder's name; \"New Folder\" is proposed. The characters \\ / : * ? < > | and \" "
            "are refused."),
           ("OK", "enabled while the name holds more than blanks; creates the folder."),
           ("Cancel", "creates nothing.")],
          [320]),
    330: ("options", "Add File Group", ["file group", "file types"],
          "Names a new file group, from Add... under File Groups on the File Types options page. The group is added "
          "empty and selected: add its file types with Add... under File Types.",
          [("Name", "letters, digits and blanks; other characters are refused with a message. A name that differs "
            "from an existing group only in letter case is refused too."),
           ("OK", "enabled once the name holds more than blanks; adds the group."),
           ("Cancel", "adds nothing.")],
          [367, 331]),
    331: ("options", "Add File Type", ["file type"],
          "Adds a file type to the file group selected on the File Types options page, from Add... under File "
          "Types. Type the extension without the dot: txt adds *.txt.",
          [("Name", "letters and digits only; other characters, the dot among them, are refused with a message. A "
            "type the group already holds is refused too."),
           ("OK", "enabled once the name holds more than blanks; adds the type."),
           ("Cancel", "adds nothing.")],
          [367, 330]),
    195: ("options", "File group or file type name", ["file group"],
          "The dialog of the File Types options page that asks a name: its title says Add File Group or Add File "
          "Type. See those topics for what each name may hold.",
          [("Name", "the group's or the type's name."),
           ("OK", "enabled once the name holds more than blanks."), ("Cancel", "adds nothing.")],
          [330, 331, 367]),
    278: ("options", "File group name", ["file group"],
          "Asks the name of a new file group or file type on the File Types options page; the Add File Group and "
          "Add File Type topics say which characters each may hold.",
          [("Name", "the group's or the type's name."),
           ("OK", "enabled while the name is not empty."), ("Cancel", "adds nothing.")],
          [330, 331, 367]),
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
           ("Selecting files", "click, Shift+click and Ctrl+click select rows; Select All on the Edit menu "
            "(Ctrl+Shift+L) selects every row. The selection is kept when the list is read again (F5)."),
           ("Commands", "the item commands act on the selected files when the file list was clicked last, and on "
            "the selected project when the tree was. Right-click either for its menu."),
           ("Double click", "opens a file for viewing or editing, as the General options page says."),
           ("Keys", "Ctrl+A Add Files, Ctrl+G Get Latest Version, Ctrl+K Check Out, Ctrl+U "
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
          [("What happens", "the version your file is based on and the server's newer version are fetched to temporary "
            "files. A merge program set on the External Programs options page opens for every merge. When none is "
            "set, Use visual merge on the General options page decides: Yes opens the installed merge program (such "
            "as meld); No opens it without merging anything by itself, so that you take each change; Only if there "
            "are conflicts merges the two sets of changes in the client, line by line, and opens the program only "
            "for changes that touch the same lines and for files larger than 16 MB. Files the repository types "
            "Binary are never merged line by line, and only a program set on the External Programs page opens for "
            "them: the installed program reads text only. Save the merged result and close the program; the merged "
            "file is then checked in."),
           ("What the client checks", "a result counts only when the program ended normally. It is taken without a "
            "question only when it differs from your file, holds no unresolved conflict (a line starting with "
            "\"(??)\", as meld leaves it, or the <<<<<<<, ======= and >>>>>>> lines of other programs, unless your "
            "versions hold such lines themselves) and is not the version both changes started from. Otherwise you "
            "are asked \"Was the merge completed?\", with what was found; No, the default, fails the file: nothing "
            "is sent and your file stays as it was. If your file was saved while the program was open, the file "
            "fails too, your file keeps what was saved and the merge result is kept as described below."),
           ("Your own copy", "before a merge result replaces your file, your version is kept in the folder \"merge "
            "backups\" of the client's data folder (~/.local/share/Vortelian/Brimvault Keystead/merge backups), "
            "one file per merge named by the file's path on the server, its projects included (each \"/\" written "
            "as %2F), and the time, such as Apps%2FOne%2FCMakeLists.20261216-112233.txt. The Output pane's line "
            "that says the file was merged names the copy. The newest 10 copies of each file are kept for 30 days: "
            "when a copy is kept, and when you log in, the client deletes the copies older than that and a file's "
            "copies beyond its newest 10, but never a copy the running operation kept. Delete all temporary files "
            "does not touch them; copy one elsewhere to keep it longer."),
           ("When the merge fails", "no merge program where one is needed, a program that cannot start or ends "
            "abnormally, or a result you did not confirm fails that file with a red line in the Output pane; it "
            "stays checked out to you and your local file stays as it was. Fix the file and check it in again."),
           ("A Binary file", "with no merge program set on the External Programs page, the file fails with \"You "
            "cannot perform the merge operation on a binary file\" and nothing is sent. To take the other user's "
            "version, get the latest version and let it replace your copy (your changes are lost). To keep yours, "
            "copy it aside, get the latest version with Replace, copy yours back over it (with the other user's "
            "changes brought in by hand where you need them) and check it in: once your copy is based on the "
            "newest version, nothing is merged. Or set a merge program that reads such files."),
           ("When the version you started from is not known", "the client knows which version your file is based "
            "on only when this client checked it out (fetching that version, or keeping an unchanged copy) or later "
            "got or merged the server's newest version into it, and the server still holds that version as it was. "
            "A file checked out by another program or with Don't get local copy, one kept changed at check out, "
            "and one whose version a roll back took off the server are not known so. Such a "
            "file is never merged, nor sent over a newer version, without you: unless it already equals the "
            "server's newest version, the merge program opens with no common version and merges nothing by itself, "
            "and without a merge program the file fails with a line that says so. Merge it in the program, or keep "
            "a copy of your file, get the latest version, make your changes in it again and check it in."),
           ("Avoiding merges", "check out with Request exclusive lock, or get the latest version (with Replace Writable "
            "set to Merge) before you check in.")],
          [305, 905, 365, 306]),
    905: ("files", "Merging when you get", ["merge", "get", "writable file", "replace writable"],
          "A get meets a local copy that is writable and changed. What happens is set by Replace Writable in the "
          "Advanced part of the Get Latest Version dialog: Ask, Replace, Skip or Merge.",
          [("Ask", "a question for each such file: replace it, leave it, or, when it is checked out to you and the "
            "server has a newer version than the one you checked out, merge. Apply to all items answers the same for "
            "the rest of the run; Cancel stops the get."),
           ("Merge", "the server's newest version and the version your copy was based on when you checked it out "
            "are fetched (a version you got later from the History window counts only when it was the newest), "
            "and the two sets of changes are merged as described in Merging when you check in (a Binary file only "
            "by a program set on the External Programs page; without one it fails and stays as it was): the merge "
            "program opens, or, with Use "
            "visual merge set to Only if there are conflicts, changes that touch different lines are merged by the "
            "client. A result is checked the same way, and one that still holds unresolved conflicts, or is the "
            "version both changes started from, is asked about. Before the merged file replaces yours, your version "
            "is kept in the \"merge backups\" folder of the client's data folder and the Output pane names it. When "
            "the merge fails or is not confirmed, your file stays as it was and the file fails with a red line."),
           ("Replace", "overwrites your copy with the server's version; your changes are lost."),
           ("Skip", "leaves your copy as it is; the Output pane names each file left so.")],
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
    361: ("labels", "Label Promotion: view only", ["label promotion", "view label structure"],
          "The View Label Structure window: the read-only form of Label Promotion. It shows what a project label "
          "holds, with the projects on the left and the picked project's labelled files on the right, and changes "
          "nothing.",
          [("Project", "the project the label was applied to."),
           ("Label Name", "the label; it cannot be changed here."),
           ("Project tree and file list", "pick a project to list its labelled files with their versions, dates "
            "and sizes; click a column title to sort."),
           ("View File", "in the View menu (or View on the file list's right-click menu): opens the labelled "
            "version of the one selected file."),
           ("Refresh (F5)", "reads the label again."),
           ("Exit", "in the Label menu, or Escape: closes the window.")],
          [351, 274]),
    172: ("labels", "Label Promotion window", ["label promotion"],
          "The Label Promotion window shows what a project label holds and lets you change the label: add items "
          "of the project to it, remove files or projects from it, make it hold another version of a file, or "
          "give it a new name. Each change goes to the server at once and changes only the label: the project's "
          "files and versions stay as they are, and nothing in your working folders changes (View File shows the "
          "labelled version from a temporary copy). A new Label Name is applied when the window closes; Revert "
          "takes it back first. See Label Promotion for its controls and Label Promotion: view only for its "
          "read-only form.", [], [351, 361]),
    333: ("labels", "Add to Label", ["label"],
          "Opened by Add (Ins) in Label Promotion: lists the items of the project picked there that the label does "
          "not hold yet, with their versions. The line at the top names the label and the project.",
          [("Item list", "select one or more items; click a column title to sort."),
           ("OK", "enabled while items are selected; adds them to the label at the versions shown."),
           ("Cancel", "adds nothing.")],
          [351]),
    334: ("labels", "Change File Version", ["label", "version"],
          "Opened by Change Version (Ctrl+V) in Label Promotion: lists the versions of the selected file, with their "
          "dates, so that you choose which one the label holds. The line at the top names the file and the label.",
          [("Version list", "select the version the label should hold."),
           ("OK", "makes the label hold the selected version."), ("Cancel", "changes nothing.")],
          [351]),
    # --- history and search -------------------------------------------------------------------
    342: ("history", "History Explorer", ["history", "versions"],
          "Lists the history of a file or project. Select versions to view, compare, get, roll back, label or see "
          "their details; Refresh runs the query again.", [], [347, 360, 358]),
    347: ("history", "History Options: General", ["history options", "history query"],
          "Show History (Ctrl+H) first shows the History Options sheet: its pages narrow the query, OK runs it and "
          "opens the History Explorer, Cancel opens nothing. The sheet keeps your choices for the next Show History. "
          "On the General page you choose what the history lists. Diff Against Item's Label opens this topic too.",
          [("Show history for", "the file or project whose history is queried."),
           ("View project history by item", "lists every action on the project's items; the other pages filter "
            "and sort this list."),
           ("View project history by version", "lists the project's versions by date; the other pages do not apply."),
           ("Recursive", "with by item: includes the sub-projects."),
           ("OK", "runs the query."), ("Cancel", "keeps the previous choices and opens nothing.")],
          [345, 349, 346, 343, 344, 348, 342]),
    345: ("history", "History Options: Dates", ["history options", "dates"],
          "The Dates page of History Options limits the history to a span of dates. Its controls apply to the "
          "history by item; the by-version view disables them.",
          [("Do not filter by date", "lists every date."),
           ("On or after", "from the date picked (from its first second)."),
           ("On or before", "up to the date picked (to its last second)."),
           ("Include range", "from the From date to the To date, both days included."),
           ("Include past", "the last so many days up to today."),
           ("OK", "runs the query with all the pages' choices.")],
          [347]),
    349: ("history", "History Options: Users", ["history options", "users"],
          "The Users page of History Options limits the history to the actions of chosen users.",
          [("Do not filter by user", "lists the actions of every user."),
           ("Include only selected users", "reads the repository's users from the server into the list below: "
            "click each user to include (click again to leave one out)."),
           ("OK", "runs the query with all the pages' choices.")],
          [347]),
    346: ("history", "History Options: File Names", ["history options", "file names", "extensions"],
          "The File Names page of History Options limits a project's history by item to some of its files. For a "
          "file's history, or the by-version view, the page is disabled.",
          [("Do not filter by filename", "lists every file."),
           ("Include by file extensions", "file extensions without the dot, separated by commas, for example "
            "c,h,txt."),
           ("Include by name substring", "parts of file names, separated by commas; a file whose name contains "
            "one of them is listed."),
           ("OK", "runs the query with all the pages' choices.")],
          [347]),
    343: ("history", "History Options: Actions", ["history options", "actions"],
          "The Actions page of History Options limits the history to chosen kinds of action.",
          [("All Actions", "lists every kind of action, inherited labels included."),
           ("Actions Selected Below", "lists only the actions checked in the Action box: Add, Delete, Recover, "
            "Check In, Purge, Pin/Unpin, Move In, Move Out, Rollback, Share, Branch, Label and Rename."),
           ("Include Inherited Label", "with Actions Selected Below: also lists labels applied to a project above "
            "the item."),
           ("OK", "runs the query with all the pages' choices.")],
          [347]),
    344: ("history", "History Options: Comments", ["history options", "comments"],
          "The Comments page of History Options limits the history by the entries' comments.",
          [("Do not filter by comments", "lists entries with or without a comment."),
           ("Include any non-empty comments", "lists only entries that have a comment."),
           ("Include by search string", "lists only entries whose comment contains the text typed below."),
           ("OK", "runs the query with all the pages' choices.")],
          [347]),
    348: ("history", "History Options: Sort", ["history options", "sort"],
          "The Sort page of History Options sets the order of the History Explorer's list; the first query sorts "
          "by Date, newest first. You can sort the list again later by clicking its column titles.",
          [("Sort by", "the first key: Name, User, Date, Version or Action."),
           ("Then by", "the second and third keys, or None; a key chosen above is not offered again."),
           ("Ascending, Descending", "the order of each key."),
           ("OK", "runs the query with all the pages' choices.")],
          [347, 342]),
    360: ("history", "Version Details", ["version details", "change set", "comment"],
          "Shows one version: the items its change set modified and its comment, which you may edit. Closing asks "
          "whether to save a changed comment.", [], [342]),
    384: ("history", "Select Version", ["version"],
          "Lists the versions of a file or project from its history, for the window that asked for a version "
          "(for example Show Differences); for a file only the versions made by adding, checking in, renaming or "
          "rolling back are listed. Choosing a version changes nothing by itself, on this computer or on the "
          "server: the window that asked uses it when you go on there.",
          [("OK", "takes the first selected version (a double click does the same) back to the window that asked."),
           ("Cancel", "leaves that window as it was."),
           ("View", "opens the selected version of a file from a temporary copy; your working copy is not touched."),
           ("Details", "shows the selected version's details: its user, date, comment and items.")], [360]),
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
          "Shows a file line by line beside the version that last changed each line, with its date and user. It "
          "only reads the file's history from the server; your working copy is not touched.", [], [342]),
    285: ("history", "Items in Repository", ["project", "pick"],
          "Picks a server project, or a file, for a side of Show Differences (Browse... > Server Path...). The line "
          "at the top says which of the two is wanted.",
          [("Projects", "the path of the project picked in the tree."),
           ("Project tree", "the repository's projects, opened at the current one; sub-projects are read from the "
            "server when you open a project."),
           ("Files", "the files of the picked project; when a file is wanted, select one."),
           ("OK", "takes the picked project, or the selected file, into Show Differences. When a file is wanted, "
            "OK is enabled while one file is selected."),
           ("Cancel", "picks nothing.")],
          [260]),
    353: ("history", "Links", ["links", "share"],
          "The Links for window lists the projects that share an item (the title names it); a project from which "
          "the item was deleted is marked \"(Deleted in this project)\". It is opened by Links in Merge Branches.",
          [("Projects", "the projects that share the item."), ("Close", "closes the window.")],
          [317, 338]),
    # --- compare and properties ---------------------------------------------------------------
    260: ("compare", "Show Differences", ["differences", "compare"],
          "Compares two sides, each a local path or a server path at its latest version, a version or a label. Two "
          "files open in the compare program; two folders or projects open the Project Difference window.",
          [("Local Path...", "picks a local file or folder."), ("Version, Label", "compares an older state of the server item.")],
          [322, 341, 350, 364]),
    322: ("compare", "Show Differences: files", ["differences"],
          "When Show Differences compares two files, it opens the compare program set on the External Programs "
          "options page, or an installed one such as meld when that is empty; versions from the server are fetched "
          "to temporary files first. When the program cannot run, a message says which program is missing. For a "
          "file that the client can settle itself you are told \"The files are identical.\" or \"Binary files "
          "differ.\" instead.",
          [], [260, 365, 364]),
    341: ("compare", "Show Differences: projects", ["differences", "project difference"],
          "When both sides of Show Differences are folders or projects, the Project Difference window opens with "
          "the files of both sides: only in the compare location, only in the to location, different, or the same, "
          "as the View Options of Show Differences chose; Recursive takes the sub-folders and sub-projects too.",
          [], [260, 364]),
    350: ("compare", "Show Differences: labels", ["differences", "label"],
          "Compares an item with its state at a label. In Show Differences choose Label as the Type of a server "
          "path's side and type the label's name, or press ... to pick it from the item's labels. A label that the "
          "item does not carry is reported and the dialog stays open.",
          [], [260, 274]),
    379: ("compare", "Project Difference", ["project difference", "differences", "reconcile", "compare projects"],
          "Shows two folders or projects side by side, one row per item, with a grey band where an item is "
          "missing on one side: red marks a file that differs, blue an item only in the compare location, green "
          "one only in the to location (the status bar holds the legend and the number of differences). Looking "
          "changes nothing. The commands act on the selected rows of the list you clicked last and change the "
          "server or your local files as the main window's commands do; the rows are brought up to date "
          "afterwards. Refresh (F5) compares again.",
          [("Add Files", "adds items that are only in the local to location to the server project, through the "
            "Add File or Add Folder dialog."),
           ("Delete (Del)", "on the server side deletes the items from the project through the Delete dialog; on "
            "a local side deletes the selected files or folder from your disk after you confirm."),
           ("Get", "copies the server's versions into your local folder; a writable changed copy is asked about."),
           ("Check Out, Check In, Undo Check Out", "the file commands, with their dialogs, for a server project "
            "compared with its local folder."),
           ("View File, Show Difference, Show History", "look at a file, compare it with its partner, or open its "
            "history; they change nothing."),
           ("Properties", "the server item's properties."),
           ("Reconcile All", "opens the Reconcile dialog: you choose one action for each kind of difference "
            "between the server project and its working folder (Ignore among them), and its OK runs them, on the "
            "server and in the folder; its Cancel changes nothing."),
           ("Report", "writes the differences to a text file you name."),
           ("Filters and Recursive", "in the context menu: which kinds of rows are shown, and whether sub-folders "
            "and sub-projects are compared; they change this window only."),
           ("Escape", "closes the window.")],
          [341, 260]),
    355: ("compare", "Project properties: General", ["properties", "cloak"],
          "A page of the project's Properties: what the project holds and its current version. OK stores a changed cloak choice; Cancel changes nothing.",
          [("Name", "the project's path."),
           ("This project is cloaked for me", "a recursive command on a project above skips a cloaked project, and "
            "the Output pane says so; only your account is affected."),
           ("Contain", "the number of files and sub-projects, and of deleted ones (see Deleted Items)."),
           ("Version, Date", "the project's current version and when it was made."),
           ("Comment", "the comment of that version.")],
          [354, 356]),
    354: ("compare", "Project properties: Deleted Items", ["deleted items", "recover", "purge"],
          "A page of the project's Properties: the files and sub-projects deleted from the project (sub-projects "
          "start with $). When there are none, the page says \"There are no deleted items for this project.\"",
          [("Items", "select one or more deleted items."),
           ("Recover", "brings the selected items back into the project; the file list and the project tree show "
            "them again."),
           ("Purge", "removes the selected items for good after the question \"Purge cannot be undone; information "
            "will be lost permanently! Continue anyway?\" (No is the default). Purged items cannot be recovered.")],
          [355, 311]),
    356: ("compare", "Project properties: Rights", ["rights", "access rights"],
          "A page of the project's Properties: your rights on the project, one letter and name per line: R (Read), "
          "C (Check Out/Check In), A (Add), D (Delete), S (Share), B (Branch), M (Move), N (Rename), U (Purge), "
          "P (Pin/Unpin), L (Label), Y (Property Change). A command that needs a right you lack is refused by the "
          "server; ask your administrator for the right.",
          [], [355]),
    336: ("compare", "File properties: General", ["properties", "binary", "mergeable"],
          "A page of the file's Properties: the file's name, current version and comment, and its type. OK stores a "
          "changed type on the server; Cancel changes nothing.",
          [("Name", "the file's server path."),
           ("Type", "Binary or Mergeable. Only a mergeable file can be merged when several users change it; "
            "the type is locked while the file is checked out or pinned."),
           ("Version, Modified date, Size", "the server's current version of the file."),
           ("Comment", "the comment of that version.")],
          [337, 338, 339]),
    337: ("compare", "File properties: Check Out Status", ["check out status"],
          "A page of the file's Properties: who has the file checked out and where. A file nobody holds shows "
          "\"Not checked out.\"",
          [("User, Check Out Folder", "one row per check out; a folder on another computer starts with that "
            "computer's name in brackets. Select a row to see its details below."),
           ("Version", "the version that was checked out."),
           ("Date", "when it was checked out."),
           ("Project", "the project it was checked out from."),
           ("Comment", "the check-out comment.")],
          [336, 306]),
    338: ("compare", "File properties: Links", ["links", "share"],
          "A page of the file's Properties: \"Projects sharing\" the file lists every project that holds it, sorted; "
          "a project from which the file was deleted is marked \"(Deleted in this project)\". A file that is not "
          "shared lists its own project only. To make a shared file independent, use Branch.",
          [], [336, 339, 303]),
    339: ("compare", "File properties: Paths", ["paths", "branch"],
          "A page of the file's Properties: the file's branch tree, with the version range of each branch. A branch "
          "that was deleted is shown as \"** deleted **\".",
          [("Branch tree", "select a branch; a double click shows its links."),
           ("Links", "shows the projects that share the selected branch (not for a deleted one).")],
          [336, 338, 317]),
    # --- shelving -----------------------------------------------------------------------------
    390: ("shelve", "Shelve", ["shelve", "shelveset"],
          "Stores your pending changes on the server as a shelveset without checking them in. Check the files, type a "
          "shelveset name and a comment.", [], [391, 393]),
    391: ("shelve", "Unshelve", ["unshelve", "shelveset"],
          "Lists the shelvesets of a user; yours first, type another user and press Find for theirs. Unshelving "
          "checks each file of the shelveset out to you on this computer again and writes its shelved contents "
          "into the working folder of its project (a project without one asks for it first). A local copy that "
          "is the same as the server's version, or read-only, is overwritten. A writable copy you changed goes as "
          "the Replace writable files option says, or is asked about: Replace overwrites it with the shelved "
          "contents and your change is lost; Leave keeps your copy as it is, checked out. Unshelve does not "
          "merge: where that option says Merge, the copy is left as it is. A file you already have checked out, a pinned file or a file "
          "checked out exclusively by someone else is not unshelved; the Output pane lists them. Then change the "
          "files as usual and check them in.",
          [("Unshelve", "unshelves every file of the selected shelveset and keeps the shelveset on the server."),
           ("Details", "opens Shelveset Details, where you choose the files and whether the shelveset is kept."),
           ("Delete", "deletes the selected shelvesets from the server after you confirm; your files are not "
            "touched."),
           ("Close", "unshelves nothing.")], [392, 390]),
    392: ("shelve", "Shelveset Details", ["shelveset"],
          "One shelveset's name, user, date, comment and files; check the files to unshelve and whether to keep the "
          "shelveset on the server. Each checked file is checked out to you again and its shelved contents are "
          "written into its working folder, as Unshelve describes: a writable copy you changed is asked about "
          "(Replace loses your change, Leave keeps your copy).",
          [("Files", "check the files to unshelve; a file's tooltip shows its version and time."),
           ("Preserve shelveset on server", "checked (the default), the shelveset stays on the server after the "
            "unshelve. Cleared, it is deleted once every one of its files came back; unshelving some of its files "
            "keeps it whole."),
           ("Unshelve", "unshelves the checked files."),
           ("Cancel", "returns to Unshelve; nothing changes.")], [391]),
    # --- questions ----------------------------------------------------------------------------
    357: ("questions", "Replace local file", ["writable file", "replace"],
          "Your local copy is writable and changed, and the server's version cannot be merged into it. Leave this file "
          "keeps yours; the other choice replaces it. Apply to all items answers the same for the rest of the run.",
          [], [373]),
    372: ("questions", "Undo check out of a changed file", ["undo check out"],
          "Asked by Undo Check Out when your local copy was changed since you checked the file out, so that a change "
          "is not thrown away unnoticed. The Files options page can switch this warning off (Display warning for Undo "
          "check out of a modified file).",
          [("Undo check out", "ends the check out and loses your change."),
           ("Do not undo check out", "keeps this file checked out with your change."),
           ("Apply to all items", "answers the same for the other changed files of this run."),
           ("OK", "answers with the chosen button."), ("Cancel", "cancels the whole undo check out.")],
          [326, 368]),
    373: ("questions", "Writable local file", ["merge", "replace", "writable file"],
          "Your local copy is writable and changed, and the server's version can be merged into it: Replace, Merge or "
          "Leave. Apply to all items answers the same for the rest of the run.", [], [357]),
    164: ("questions", "Yes / No question", ["question"],
          "A question asked about one item of a running operation, for example whether to check in a file that "
          "has not changed or whether to purge a deleted item. The answer decides what the operation does to "
          "that item alone, on the server and in your working folder; the question names the item. The Output "
          "pane then lists what was done to each item.",
          [("Yes", "does what the question asks, for this item."),
           ("No", "does not do it for this item and goes on with the next; the question's own topic says what "
            "happens to the item then (an unchanged file not checked in has its check out undone unless Keep "
            "checked out is on, for example)."),
           ("Yes All, No All", "give the same answer for every item left in this run; you are not asked again."),
           ("Cancel", "stops the operation; items already done stay done.")], [335, 385]),
    335: ("questions", "Check in unchanged files", ["unchanged file", "check in"],
          "A file you check in has not changed since you checked it out. The General options page can answer this "
          "for good (Check in unchanged files).",
          [("Yes", "checks the file in anyway, as a new version."),
           ("No", "does not check it in: its check out is undone, or kept when Keep checked out is checked."),
           ("Yes All, No All", "answer the same for the other unchanged files of this run."),
           ("Cancel", "cancels the check in.")],
          [305, 369]),
    385: ("questions", "Purge deleted items", ["purge", "destroy"],
          "Asked by Delete when the project still holds a deleted item of the same name as one you delete now: the "
          "server keeps one deleted item per name, so the old one must be purged (removed for good, it can no longer "
          "be recovered) before the new one can be deleted.",
          [("Yes", "purges the old item and deletes this one."),
           ("Yes All", "answers Yes for every such item left in this run."),
           ("No", "keeps the old item; this one is not deleted, and the Output pane says why."),
           ("No All", "answers No for every such item left."),
           ("Cancel", "neither purges nor deletes the items left.")],
          [311, 354]),
    389: ("questions", "Checked out elsewhere", ["checked out", "question"],
          "Asked when the file is checked out by another user, checked out to another project, or checked out on "
          "another computer or into another folder, while you check it out, check it in, undo its check out or "
          "unshelve it. Yes goes on with the file here: checking out a file someone else has checked out makes "
          "you a second holder of it, and checking in or undoing uses your local copy in the folder named. No "
          "skips the file: nothing changes for it on the server or in your folders, and the Output pane says "
          "that you cancelled it.",
          [("Yes", "goes on with this file."), ("No", "skips the file."),
           ("Yes All, No All", "answer the same for the rest of the run."),
           ("Cancel", "skips this file and every later one.")], [306]),
    # --- options ------------------------------------------------------------------------------
    369: ("options", "Options: General", ["options", "temp folder", "delta transfer", "double click"],
          "The General page of Tools > Options.",
          [("Double click on a file", "Ask shows the View or Edit question; View opens the server's copy; Edit "
            "checks the file out and opens it."),
           ("Check in unchanged files", "what a check in does with a file that has not changed: Ask, Check In, or "
            "Undo Check Out."),
           ("Connection type", "how files travel: Local connection sends one file at a time over one connection; "
            "Broad band and Narrow band connection use several connections and bundle small files, in larger or "
            "smaller packages."),
           ("Use visual merge", "how a check in or a get merges a newer version into your file when no merge "
            "program is set on the External Programs page (a program set there opens for every merge): Yes opens "
            "the installed merge program (such as meld), which merges what it can and shows you the rest; No opens "
            "it without merging anything by itself, so that you take each change; Only if there are conflicts "
            "merges in the client, line by line, and opens the program only for conflicting changes and files larger "
            "than 16 MB. Files the repository types Binary are merged only by a program set on the External "
            "Programs page. Whatever the value, a saved result that still holds "
            "conflicts, equals your file or is the version both changes started from is asked about before it is "
            "used, and your own copy is kept in the \"merge backups\" folder of the client's data folder for 30 days "
            "(the newest 10 copies of each file), which Delete all temporary files does not touch."),
           ("Use Delta transfer for data transfer", "sends only the changed parts of files; takes effect at the next "
            "login."),
           ("Act on projects recursively", "the starting value of Recursive in the command dialogs and windows."),
           ("Make Vortelian BVT Keystead your default SCC provider", "registers this client as the source-control "
            "provider that other programs use."),
           ("Always request exclusive locks", "check outs ask for an exclusive lock (Request exclusive lock starts "
            "checked)."),
           ("Check if the socket is valid before network operation", "tests the connection before each transfer; "
            "takes effect at the next login."),
           ("Setting folder for temporary files", "where the client keeps viewed copies and work files; empty "
            "chooses a default. Browse... picks the folder; a folder that does not exist is offered to be created "
            "at OK."),
           ("Delete all temporary files", "after a question, deletes what the client keeps in the temporary folder "
            "in use.")],
          [368, 363, 904]),
    368: ("options", "Options: Files", ["options", "read-only", "line ends"],
          "The Files page of Tools > Options: what the client does with your local copies.",
          [("Always keep files checked out", "check ins keep the files checked out (Keep checked out starts "
            "checked)."),
           ("Remove local copy after add or check in", "deletes the local file once it was added or checked in."),
           ("Remove local copy after delete", "after a Delete you are asked about removing each local copy."),
           ("Use read only flag on files that are not checked out", "local copies of files you have not checked "
            "out are kept read-only, so that you do not change one by mistake before checking it out."),
           ("Display warning for Undo check out of a modified file", "Undo Check Out asks before it throws a "
            "change away."),
           ("Deploy files after check in", "checked-in files of projects with deploy locations are deployed."),
           ("Compare files by", "Time compares a local file's time with the one the client recorded; Checksum "
            "compares its contents, slower but sure. The Status column and unchanged check ins follow it."),
           ("Replace writable files", "what a get does with a writable changed copy: Ask, Replace, Skip or Merge "
            "(see Merging when you get)."),
           ("Set date/time on local files", "Current gives got files the time of the get; Modification the time "
            "the file was last changed; Check In the time of its check in."),
           ("End-of-Line", "the line ends of text files the client writes: Native (this computer's), Windows, "
            "Unix or Mac.")],
          [369, 905, 372]),
    364: ("options", "Options: Difference", ["options", "differences", "ignore whitespace"],
          "The Difference page of Tools > Options: what file comparisons ignore, and which rows the Project "
          "Difference window shows at first.",
          [("Ignore End-of-Line Terminator, Ignore Case, Ignore Tab, Ignore White Space", "handed to the Seamwright "
            "compare program when it is the one that runs; other compare programs keep their own settings."),
           ("Show Identical Files", "Seamwright also lists files that do not differ when it compares folders."),
           ("Show files that are only in the compare location", "Project Difference lists the files only the "
            "first side has."),
           ("Show files that are only in the to location", "lists the files only the second side has."),
           ("Show files that are different in both places", "lists the files that differ."),
           ("Show files that are the same in both places", "lists the files that are equal."),
           ("Project Difference", "the last four are the starting choices of Show Differences and of the Project "
            "Difference window, which can change them for one comparison.")],
          [260, 341, 365]),
    363: ("options", "Options: Command Dialogs", ["options", "command dialogs", "shift"],
          "The Command Dialogs page of Tools > Options: which commands show their options dialog. A checked command "
          "shows its dialog each time; a cleared one runs at once and shows its dialog only "
          "when you hold Shift while choosing it.",
          [("Commands used on files", "Get Latest Version, Check Out, Undo Check Out and Edit And View, when the "
            "file list is the target."),
           ("Commands used on projects", "Get Latest Version, Check Out, Undo Check Out and Web Deploy, when the "
            "project tree is the target.")],
          [313, 306, 326, 327]),
    365: ("options", "Options: External Programs", ["options", "editor", "viewer", "compare program", "merge program"],
          "The External Programs page of Tools > Options: the programs the client starts to open, compare and merge "
          "files.",
          [("Application for viewing/editing files", "the program View and Edit open files with; empty uses the "
            "desktop's default program. Browse... picks it."),
           ("Arguments for viewing/editing files", "used only with a program set above; %FILE% stands for the file, "
            "and without it the file is the last argument."),
           ("Application for diff/merge", "the compare and merge program; Browse... picks it. Empty runs the first "
            "of meld, kdiff3 and kompare (compare only) found on the PATH, with its own arguments. Those read "
            "text only: a file the repository types Binary is merged only by a program set here."),
           ("Arguments for diff files", "used only with a program set above: %FIRST_FILE%, %SECOND_FILE% (files), "
            "%FIRST_DIR%, %SECOND_DIR% (folders), %FIRST_LABEL%, %SECOND_LABEL%."),
           ("Arguments for Three-way merge", "used only with a program set above: %BASE_FILE%, %THEIRS_FILE%, "
            "%YOURS_FILE%, %RESULT_FILE% (where the program writes the merged text), %FIRST_LABEL%, "
            "%SECOND_LABEL%.")],
          [322, 904, 905]),
    367: ("options", "Options: File Types", ["options", "file types", "file group"],
          "The File Types page of Tools > Options: named groups of file types, offered as filters by the file list "
          "and several dialogs (List files of type in Add Files, for example). The first group, All Files, cannot "
          "be changed.",
          [("File Groups", "select a group to see its file types."),
           ("Add... (File Groups)", "adds a group (Add File Group)."),
           ("Delete (File Groups)", "deletes the selected group."),
           ("File Types", "the types of the selected group, as *.ext."),
           ("Add... (File Types)", "adds a type to the selected group (Add File Type)."),
           ("Delete (File Types)", "removes the selected type.")],
          [330, 331, 302]),
    370: ("options", "Options: Proxy", ["options", "proxy"],
          "The Proxy page of Tools > Options: the proxy through which the client reaches the server. Each proxy "
          "type keeps what you typed for it while the page is open.",
          [("Proxy type", "None connects directly; Socks4, Socks5 or Http go through the proxy below."),
           ("Server name, Port", "the proxy's address and port; disabled for None."),
           ("User name, Password", "the proxy login, for Socks5 and Http only. The password is kept in the desktop "
            "keyring.")],
          [309, 701]),
    371: ("options", "Options: View", ["options", "output pane", "lines"],
          "The View page of Tools > Options.",
          [("Number of lines displayed in status window", "how many lines the Output pane keeps, 0 to 500000; a "
            "larger number becomes 500000 as you type, and an empty field is refused at OK. The oldest lines are "
            "dropped first; see The Output pane.")],
          [903]),
    366: ("options", "Options: File List Columns", ["options", "columns"],
          "The File List Columns page of Tools > Options: which columns the file list shows besides Name. Check "
          "the columns to show; the file list shows them after OK.",
          [("Status", "the local copy's state: Normal, Missing, Old, Modified or Unknown (see File status values)."),
           ("Check Out Folder", "where the file is checked out."),
           ("Remote Date", "the date of the server's latest version."),
           ("Remote Size", "the size of the server's latest version."),
           ("Server Version", "the number of the server's latest version."),
           ("Local Version", "the version your local copy was got at."),
           ("User", "who has the file checked out."),
           ("Check In Date", "when the file was last checked in."),
           ("Extension", "the part of the name after its last dot.")],
          [900, 901]),
    386: ("options", "Options: File Status Color", ["options", "colours", "status"],
          "The File Status Color page of Tools > Options: the text colour of the file list's rows for each local "
          "status; see File status values for what each status means. Missing text is also the colour of projects "
          "without a working folder in the tree.",
          [("Normal text, Missing text, Old text, Modified text, Unknown text", "press the button beside a status "
            "to choose its colour; the button shows the colour chosen.")],
          [901, 900]),
}

# More for pages reached from a window: what each control does and what to do next. Appended to the
# topic's introduction and control list.
MORE = {
    321: ("Pick the target project in the tree, type a comment if you like and press Share. Sharing a project asks "
          "its name in the target (New Name).",
          [("Project", "the path of the project picked in the tree."), ("Comment", "kept with the share."),
           ("Share", "shares; disabled while files would be shared into the project they are in."),
           ("Close", "shares nothing.")]),
    260: ("Type or browse the two paths, choose for each server path what to compare, and press OK.",
          [("Source Path, Target Path", "a local path or a server path starting with $/."),
           ("Browse...", "Local Path... picks a local file or folder, Server Path... a project or file of the "
            "repository (Items in Repository)."),
           ("Type", "for a server path: Latest version, a Version or a Label; ... picks one from the item's history "
            "or labels."),
           ("Recursive", "for projects and folders: compares the sub-projects too."),
           ("Show files that are only in the compare location, ... the same in both places", "which rows the "
            "Project Difference window lists; OK needs at least one."),
           ("OK", "compares; a bad path, version or label is reported and the dialog stays open."),
           ("Cancel", "compares nothing.")]),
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
    381: ("Click a line to see its version's details beside it; the colours mark blocks of lines changed together. "
          "Exit or Escape closes the window.", []),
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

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
    172: ("labels", "Label Promotion", ["label promotion"], "Shows what a project label holds.", [], [351]),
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


def topic_page(topic_id):
    _, title, _, intro, controls, related = TOPICS[topic_id]
    body = "<h1>%s</h1>\n<p>%s</p>\n" % (html.escape(title), html.escape(intro))
    if controls:
        body += "<ul>\n" + "".join("<li><b>%s</b>: %s</li>\n" % (html.escape(c), html.escape(t)) for c, t in controls) + "</ul>\n"
    body += "<p>See also: %s</p>\n" % ", ".join([link(r) for r in related] + [link(0)])
    return page(title, body)


def contents_page():
    body = "<h1>%s Help</h1>\n<p>%s</p>\n" % (html.escape(PRODUCT), html.escape(CONTENTS_INTRO))
    for key, heading in SECTIONS:
        ids = sorted((t for t in TOPICS if TOPICS[t][0] == key), key=lambda t: TOPICS[t][1])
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

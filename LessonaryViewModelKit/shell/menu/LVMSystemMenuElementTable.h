#pragma once
// The menu bar's elements, in the order they are built: getter, element
// type (0 command, 1 key command, 2 label), title, translator comment, input
// keys (none: no keys), modifier flags, action, hidden. The one list the
// menu model's getters and its building are made from.
//
// Modifiers: shift 0x20000, control 0x40000, option 0x80000, command 0x100000.

#define LVM_SYSTEM_MENU_ELEMENTS(X)                                                                                   \
  X(openNewWindowCommand, 1, "New Window", "Title of menu item to open a new main Lessonary window", "N", 0x180000,    \
    "openNewWindow", false)                                                                                           \
  X(removeStudentCommand, 0, "Remove Student", "Remove student action title", std::nullopt, 0, "removeStudent", false) \
  X(editGroupCommand, 0, "Edit Group", "Edit group action title", std::nullopt, 0, "editGroup", false)                 \
  X(exitClassSummaryCommand, 0, "Exit Class Summary", "Exit class summary action title", std::nullopt, 0,             \
    "exitClassSummary", false)                                                                                        \
  X(numStudentsSelectedLabel, 2, "No students selected", "No students selected", std::nullopt, 0,                     \
    "numStudentsSelected", false)                                                                                     \
  X(createClassKeyCommand, 1, "New Class", "Create new class action title", "N", 0x120000, "createClass", false)      \
  X(inviteStudentsKeyCommand, 1, "Invite Students", "Invite students action title", "D", 0x100000, "invite", false)   \
  X(createNewGroupKeyCommand, 1, "New Group", "Create new group action title", "N", 0x100000, "createNewGroup", false) \
  X(removeGroupKeyCommand, 1, "Remove Group", "Remove group action title", "\b", 0x180000, "removeGroup", false)      \
  X(showTeacherInfoKeyCommand, 1, "Teacher Info", "Show teacher info action title", "T", 0x100000, "showTeacherInfo", \
    false)                                                                                                            \
  X(endClassKeyCommand, 1, "End Class", "End class action title", "\b", 0x100000, "endClass", false)                  \
  X(selectNoneKeyCommand, 1, "Select None", "Select none action title", "A", 0x180000, "selectNone", false)           \
  X(openAppKeyCommand, 1, "Open App", "Open app action title", "O", 0x100000, "openApp", false)                       \
  X(navigateKeyCommand, 1, "Navigate", "Navigate action title", "G", 0x100000, "navigate", false)                     \
  X(hideAppsKeyCommand, 1, "Hide Apps", "Hide apps action title", "H", 0x120000, "hideApps", false)                   \
  X(lockKeyCommand, 1, "Lock", "Lock action title", "L", 0x100000, "lock", false)                                     \
  X(unlockKeyCommand, 1, "Unlock", "Unlock action title", "L", 0x180000, "unlock", false)                             \
  X(muteKeyCommand, 1, "Mute", "Mute action title", "B", 0x100000, "mute", false)                                     \
  X(connectKeyCommand, 1, "Connect", "Title of the 'Connect' toolbar button", "K", 0x100000, "connect", false)        \
  X(disconnectKeyCommand, 1, "Disconnect", "Title of the 'Disconnect' toolbar button", "K", 0x120000, "disconnect",   \
    false)                                                                                                            \
  X(beamcastKeyCommand, 1, "Beamcast", "Beamcast action title", "P", 0x100000, "beamcast", false)                     \
  X(assignSlatexesKeyCommand, 1, "Assign Slatexes", "Assign Slatexes action title", "\\", 0x100000, "assignSlatexes", \
    false)                                                                                                            \
  X(unassignSlatexesKeyCommand, 1, "Unassign Slatexes", "Unassign Slatexes action title", "\\", 0x180000,             \
    "unassignSlatexes", false)                                                                                        \
  X(logOutSlatexesKeyCommand, 1, "Log Out Slatex", "Log Out Slatex action title", "/", 0x100000, "logOutSlatexes",    \
    false)                                                                                                            \
  X(resetPasswordKeyCommand, 1, "Reset Password", "Reset password action title", "'", 0x100000, "resetPassword",      \
    false)                                                                                                            \
  X(viewAsStudentsKeyCommand, 1, "as Students", "View class members as students action title", "1", 0x100000,         \
    "viewAsStudents", false)                                                                                          \
  X(viewAsScreensKeyCommand, 1, "as Screens", "View class mebmers as screens action  title", "2", 0x100000,           \
    "viewAsScreens", false)                                                                                           \
  X(showInboxKeyCommand, 1, "Show Inbox", "Show inbox action title", "3", 0x100000, "showInbox", false)               \
  X(viewScreenKeyCommand, 1, "View Screen", "View selected student's screen action title", MXKKeyInputDownArrow,      \
    0x100000, "viewScreen", false)                                                                                    \
  X(showAllStudentsKeyCommand, 1, "Show All Students", "Show all students action title", MXKKeyInputUpArrow,          \
    0x100000, "showAllStudents", false)                                                                               \
  X(zoomInKeyCommand, 1, "Zoom In", "Zoom in action title", "+", 0x100000, "zoomIn", false)                           \
  X(zoomOutKeyCommand, 1, "Zoom Out", "Zoom out action title", "-", 0x100000, "zoomOut", false)                       \
  X(resetZoomKeyCommand, 1, "Reset Zoom", "Reset zoom action title", "0", 0x100000, "resetZoom", false)               \
  X(cancelKeyCommand, 1, "Cancel", "Cancel action title", MXKKeyInputEscape, 0, "cancel", true)                       \
  X(viewClassesKeyCommand, 1, "Classes", "Title of menu item to switch to the classes view", "C", 0x140000,           \
    "viewClasses", false)                                                                                             \
  X(viewAgendasKeyCommand, 1, "Agendas", "Title of menu item to switch to the agendas view", "A", 0x140000,           \
    "viewAgendas", false)

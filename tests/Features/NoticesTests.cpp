// What the program tells the user where the desktop has no page for it: the permission help for each
// desktop, what became of a report no mail program took, the notifications at start and those of
// files that could not be written; and the one dialog that shows the first two.

#include "Features/Shell/NoticeTexts.h"
#include "Features/Shell/StartNotices.h"
#include "Features/Shell/Views/NoticeDialog.h"
#include "Features/Shell/WriteNotices.h"
#include "Support/LayoutCheck.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Lumivox;
using Route = DiagnosticReport::Delivery::Route;

// Checks the accessibility help for four desktop names. Each must give exactly three steps: the
// first names the at-spi2-core package, and the second holds the switch for that desktop. For
// "ubuntu:GNOME" that is a gsettings command on its own line. For "KDE" it is a pointer to the
// desktop's settings with a gsettings fallback.
TEST(Notices, AccessibilityHelpNamesTheSwitchOfThisDesktop)
{
    // The expected steps use the "›" sign and a curly apostrophe, so they are kept as UTF-8 and
    // converted with fromUtf8. They are matched with contains, so only the desktop-specific part
    // is pinned.
    for (const auto &[desktop, step] : std::vector<std::pair<const char *, const char *>> {
             {"XFCE", "in Settings › Accessibility"},
             {"MATE", "in Control Center › Assistive Technologies"},
             {"ubuntu:GNOME", "run\ngsettings set org.gnome.desktop.interface toolkit-accessibility true"},
             {"KDE", "in your desktop’s accessibility settings, or in a terminal run\ngsettings set"},
         }) {
        const auto help =
            NoticeTexts::permissionHelp(CoordinatorWindows::Permission::accessibility, QString::fromUtf8(desktop));
        // ASSERT ends the whole test at the first desktop whose help has a different step count,
        // so steps[1] below is never read past the end.
        ASSERT_EQ(help.steps.size(), 3) << desktop;
        EXPECT_TRUE(help.steps[0].contains(QStringLiteral("at-spi2-core")));
        EXPECT_TRUE(help.steps[1].contains(QString::fromUtf8(step))) << help.steps[1].toStdString();
    }
}

// Feeds one delivery per route to reportNotice and pins its title, its text and its first step.
TEST(Notices, AReportThatWasNotAttachedSaysWhatWasDoneAndWhereTheFileIs)
{
    // The expected texts show this path with "~" in place of the home folder, so the notice
    // shortens paths under home.
    const QString file = QDir::homePath()
        + QStringLiteral("/.local/share/Lumivox/Reports/Lumivox-diagnostic-report-2025-03-09-141502.txt");
    // The %1 is filled per case. The wording follows what the user has: "paste" when the report is
    // on the clipboard, "attach" when a file was saved, and both when both hold.
    const QString paste = QStringLiteral("Write to support@lumivox.app from any mail program or web mail, and %1.");
    const struct
    {
        // As the cases show, the first flag decides whether the text says the report is on the
        // clipboard. The second decides whether it says the folder was asked to open; the file is
        // std::nullopt when nothing was saved.
        DiagnosticReport::Delivery delivery;
        const char *title;
        QString text;
        // An empty QString here means the notice has no step at all, as in the noMailProgram case.
        QString step;
    } cases[] = {
        {{Route::webBrowser, file, true, true},
         "Mail links open in your web browser",
         QStringLiteral("A web page cannot take an attached file, so nothing was sent. The diagnostic report is on the "
                        "clipboard. It is saved as "
                        "~/.local/share/Lumivox/Reports/Lumivox-diagnostic-report-2025-03-09-141502.txt, and "
                        "Lumivox asked your desktop to open its folder."),
         paste.arg(QStringLiteral("paste the report or attach the file"))},
        {{Route::mailProgramFailed, file, false, false},
         "Your mail program did not open",
         QStringLiteral("The diagnostic report could not be put on the clipboard. It is saved as "
                        "~/.local/share/Lumivox/Reports/Lumivox-diagnostic-report-2025-03-09-141502.txt."),
         paste.arg(QStringLiteral("attach the file"))},
        {{Route::noFile, std::nullopt, true, false},
         "The report could not be saved",
         QStringLiteral("The diagnostic report is on the clipboard."),
         paste.arg(QStringLiteral("paste the report"))},
        {{Route::noMailProgram, std::nullopt, false, false},
         "No mail program is set up",
         QStringLiteral("The diagnostic report could not be put on the clipboard. Nothing was kept to send; please "
                        "try again."),
         QString()},
    };
    for (const auto &c : cases) {
        const auto notice = NoticeTexts::reportNotice(c.delivery);
        EXPECT_EQ(notice.title, QString::fromUtf8(c.title));
        EXPECT_EQ(notice.text, c.text);
        // value(0) gives an empty QString when steps is empty, so a step-less notice is checked
        // without indexing out of range.
        EXPECT_EQ(notice.steps.value(0), c.step);
    }
}

// The input gives, for each entry, the kind of store, the file it read and the name it was kept
// under.
TEST(Notices, StartNotificationsNameEveryKeptFile)
{
    using Store = StartNotices::KeptFile::Store;
    const QString data = QDir::homePath() + QStringLiteral("/.local/share/app.lumivox");
    // An empty list yields no notification at all.
    EXPECT_FALSE(StartNotices::keptFiles({}));
    // historyLines shares its original path with history, and the two Replaced kinds share theirs
    // with other entries. Each entry still counts and gets its own line.
    const auto kept = StartNotices::keptFiles(
        {{Store::preferences, QStringLiteral("/c/app.lumivox.json"),
          QStringLiteral("/c/app.lumivox-unreadable-5.json")},
         {Store::savedWords, data + QStringLiteral("/Words.json"), data + QStringLiteral("/Words-unreadable-7.json")},
         {Store::history, QStringLiteral("/d/History.jsonl"), QStringLiteral("/d/History-unreadable-7.jsonl")},
         {Store::historyLines, QStringLiteral("/d/History.jsonl"), QStringLiteral("/d/History-unreadable-8.jsonl")},
         {Store::diagnostics, QDir::homePath() + QStringLiteral("/.local/share/Lumivox/diagnostics.json"),
          QDir::homePath() + QStringLiteral("/.local/share/Lumivox/diagnostics-unreadable-9.json")},
         {Store::savedWordsReplaced, data + QStringLiteral("/Words.json"),
          data + QStringLiteral("/Words-unreadable-10.json")},
         {Store::preferencesReplaced, QStringLiteral("/c/app.lumivox.json"),
          QStringLiteral("/c/app.lumivox-unreadable-11.json")}});
    // The count is of entries: seven given, seven in the title.
    EXPECT_EQ(kept->title, QStringLiteral("Lumivox kept 7 files it could not read"));
    // The body is compared line by line in input order. Each line names the original by its file
    // name alone and the kept file by full path, with "~" for home. The historyLines line names
    // only the kept file.
    EXPECT_EQ(kept->body.split(QLatin1Char('\n')),
              QStringList({"Your settings could not be read and are back to their defaults. app.lumivox.json is kept "
                           "as /c/app.lumivox-unreadable-5.json.",
                           "Your saved words could not be read; the list starts empty. Words.json is kept as "
                           "~/.local/share/app.lumivox/Words-unreadable-7.json.",
                           "Your look-up history could not be read; it starts empty. History.jsonl is kept as "
                           "/d/History-unreadable-7.jsonl.",
                           "Some lines of your look-up history could not be read and were left out. They are kept in "
                           "/d/History-unreadable-8.jsonl.",
                           "The record kept for problem reports could not be read; it starts empty. diagnostics.json "
                           "is kept as ~/.local/share/Lumivox/diagnostics-unreadable-9.json.",
                           "A file Lumivox could not read took the place of your saved words; the words Lumivox holds "
                           "are written there again. Words.json is kept as "
                           "~/.local/share/app.lumivox/Words-unreadable-10.json.",
                           "A file Lumivox could not read took the place of your settings; the settings Lumivox holds "
                           "are written there again. app.lumivox.json is kept as /c/app.lumivox-unreadable-11.json."}));
}

// What is said depends on the system's number, never on its words, which follow the locale.
TEST(Notices, AFileThatCouldNotBeWrittenIsToldWithWhatWhyAndWhatNext)
{
    const QString words = QDir::homePath() + QStringLiteral("/.local/share/app.lumivox/Words.json");
    // Builds a WriteFailure from the file kind, its path and an error carrying the system's reason
    // text and errno.
    const auto failure = [&](UserFile file, const QString &path, int code, const char *reason) {
        return WriteFailure {file, path, {QString::fromUtf8(reason), code}};
    };
    struct Case
    {
        WriteFailure failure;
        const char *title;
        const char *body;
    };
    // The German "Kein Platz" still gives "the disk is full", because the errno picks the phrase.
    // With code 0 the reason string is used verbatim, and the remedy sentence shrinks to "Keep
    // Lumivox running until then." EACCES and EROFS both advise making the folder writable.
    const std::vector<Case> cases {
        {failure(UserFile::savedWords, words, ENOSPC, "Kein Platz"), "Lumivox could not save your words",
         "~/.local/share/app.lumivox/Words.json could not be written: the disk is full. Your words are kept while "
         "Lumivox runs and written as soon as it can. Free some space, and keep Lumivox running until then."},
        {failure(UserFile::history, QStringLiteral("/d/History.jsonl"), EACCES, "Permission denied"),
         "Lumivox could not save your look-up history",
         "/d/History.jsonl could not be written: Lumivox has no permission to write there. Your look-ups are kept "
         "while Lumivox runs and written as soon as it can. Make the folder writable, and keep Lumivox running until "
         "then."},
        {failure(UserFile::preferences, QStringLiteral("/c/app.lumivox.json"), EROFS, "Read-only file system"),
         "Lumivox could not save your settings",
         "/c/app.lumivox.json could not be written: the disk is read-only. Your settings are kept while Lumivox runs "
         "and written as soon as it can. Make the folder writable, and keep Lumivox running until then."},
        {failure(UserFile::savedWords, words, 0,
                 "its folder's lock (.lumivox.lock) stayed taken longer than a write waits for it"),
         "Lumivox could not save your words",
         "~/.local/share/app.lumivox/Words.json could not be written: its folder's lock (.lumivox.lock) stayed taken "
         "longer than a write waits for it. Your words are kept while Lumivox runs and written as soon as it can. "
         "Keep Lumivox running until then."},
    };
    for (const Case &c : cases) {
        const auto notice = WriteNotices::failed(c.failure);
        EXPECT_EQ(notice.title, QString::fromUtf8(c.title));
        EXPECT_EQ(notice.body, QString::fromUtf8(c.body));
        // None of these write notices may be clicked.
        EXPECT_FALSE(notice.clickable);
    }

    // At the end: one notification for every file still not written, and a line each on the terminal.
    EXPECT_FALSE(WriteNotices::unwrittenAtEnd({}));
    // A single failure gets a title naming what was lost. The body keeps the errno phrase and then
    // says the file still holds its older contents.
    const auto one = WriteNotices::unwrittenAtEnd({cases[0].failure});
    EXPECT_EQ(one->title, QStringLiteral("Lumivox quit without saving your words"));
    EXPECT_EQ(one->body,
              QStringLiteral("~/.local/share/app.lumivox/Words.json could not be written: the disk is full. "
                             "What changed in your saved words since it was last written is lost; the file "
                             "still holds what it held before."));
    // Two failures get a general title and one body line each, in the order given. That is why the
    // preferences failure, passed first, starts the body.
    const auto both = WriteNotices::unwrittenAtEnd({cases[2].failure, cases[0].failure});
    EXPECT_EQ(both->title, QStringLiteral("Lumivox quit without saving everything"));
    EXPECT_EQ(both->body.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(both->body.startsWith(QStringLiteral("/c/app.lumivox.json could not be written")));
    // The terminal line is prefixed "lumivox:" and puts the system's reason text in parentheses
    // rather than the errno phrase.
    EXPECT_EQ(WriteNotices::terminalLines({cases[1].failure}),
              QStringList {QStringLiteral("lumivox: /d/History.jsonl could not be written (Permission denied); what "
                                          "changed in your look-up history since it was last written is lost.")});
}

TEST(Notices, TheDialogShowsEveryPartOnceFitsItAndClosesWithOk)
{
    // Shows a screen-recording help with an empty desktop name and a web-browser report notice.
    // Processing events lets each dialog lay itself out before layoutProblems inspects it, and the
    // notice's name is printed if it fails.
    for (const auto &notice :
         {NoticeTexts::permissionHelp(CoordinatorWindows::Permission::screenRecording, {}),
          NoticeTexts::reportNotice({Route::webBrowser, QDir::homePath() + QStringLiteral("/r.txt"), true, true})}) {
        // A stack object, so each dialog is destroyed at the end of its loop pass and does not
        // count among the open windows below.
        NoticeDialog shown(notice);
        shown.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(Testing::layoutProblems(&shown), QStringList()) << notice.name.toStdString();
    }

    const auto help =
        NoticeTexts::permissionHelp(CoordinatorWindows::Permission::accessibility, QStringLiteral("GNOME"));
    // The first result is ignored on purpose. The second call must leave only one visible dialog.
    NoticeDialog::present(help);
    QPointer<NoticeDialog> dialog = NoticeDialog::present(help);
    // Flushes deleteLater requests, so any dialog already scheduled for deletion is gone before
    // the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int open = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        open += qobject_cast<NoticeDialog *>(window) && window->isVisible() ? 1 : 0;
    EXPECT_EQ(open, 1) << "a second click shows one dialog, not two";
    // The QPointer turns null if the dialog was deleted, so the test stops here rather than
    // dereference it.
    ASSERT_TRUE(dialog);
    // Child widgets are found by object names prefixed with the notice's name. The steps are
    // numbered from 1, so "step2" shows steps[1].
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("accessibilityHelp.text"))->text(), help.text);
    const auto *step = dialog->findChild<QLabel *>(QStringLiteral("accessibilityHelp.step2"));
    EXPECT_EQ(step->text(), help.steps[1]);
    // Plain text makes the gsettings command show exactly as written, never read as rich text.
    EXPECT_EQ(step->textFormat(), Qt::PlainText);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("accessibilityHelp.ok")), Qt::LeftButton);
    // The dialog is deleted through the event loop, so deferred deletes are flushed again before
    // the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A null QPointer proves that pressing OK both closed the dialog and destroyed it.
    EXPECT_FALSE(dialog) << "closed and gone";
}

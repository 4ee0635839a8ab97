// Text recognition with the real engine on real screen captures of our fixture window's text.

#include "Native/Services.h"
#include "Native/TextRecognition/TextRecognition.h"
#include "Services/Detection/ScreenCaptureService.h"
#include "Services/Detection/TextRecognizer.h"

#include "Shared/Platform/WindowLookup.h"
#include "Support/FixtureProcess.h"
#include "Support/RunningLumivox.h"
#include "Support/ScreenText.h"
#include "Support/TestSupport.h"
#include "Support/Xterm.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

using namespace Lumivox;

namespace {

/// One ocr_fixture window of text in its own process; knows where each of its words lies.
class FixtureText
{
public:
    explicit FixtureText(QStringList arguments, int width = 700)
    {
        m_process.start(QStringLiteral("ocr_fixture"),
                        arguments << QStringLiteral("0") << QStringLiteral("100") << QString::number(width)
                                  << QStringLiteral("160"));
        for (const QByteArray &line : m_process.lines()) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.value(0) == "word" && parts.size() == 5)
                m_words.try_emplace(QString::fromUtf8(parts[1]), parts[2].toDouble(), parts[3].toDouble());
        }
    }
    bool isReady() const { return m_process.isReady(); }
    QPointF word(const QString &text) const { return m_words.at(text); }

private:
    Testing::FixtureProcess m_process;
    std::map<QString, QPointF> m_words;
};

struct Read
{
    std::optional<RecognizedHit> hit;
    QString failure;
};

Read readAt(ScreenCaptureService &capture, QPointF point)
{
    const auto outcome = Testing::await(capture.captureRegion(point, std::nullopt, QSizeF(640, 80)));
    if (!outcome.result)
        return {std::nullopt, outcome.error ? outcome.error->message : QStringLiteral("capture missed")};
    const auto &r = *outcome.result;
    return {Testing::await(TextRecognizer::recognizeWord(r.image, r.cropRect, r.mouse)), QString()};
}

void expectWordsRead(FixtureText &fixture)
{
    ASSERT_TRUE(fixture.isReady()) << "the fixture window did not come up";
    Testing::await(TextRecognizer::warmUp());
    ScreenCaptureService capture;

    struct Case
    {
        QString pointAt;
        QString word;
        QString context;
    };
    const std::vector<Case> cases = {
        // The space before "a" is narrower than the line's others.
        {QStringLiteral("with"), QStringLiteral("with"), QStringLiteral("Every sentence here ends with a full stop.")},
        {QStringLiteral("fox"), QStringLiteral("fox"), QStringLiteral("The quick brown fox jumps over the lazy dog.")},
        {QStringLiteral("pixels"), QStringLiteral("pixels"),
         QStringLiteral("Reading words from pixels is harder than it looks.")},
        {QStringLiteral("brown"), QStringLiteral("brown"),
         QStringLiteral("The quick brown fox jumps over the lazy dog.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pointAt.toStdString());
        const Read read = readAt(capture, fixture.word(c.pointAt));
        ASSERT_TRUE(read.hit) << read.failure.toStdString();
        EXPECT_EQ(read.hit->text, c.word);
        EXPECT_EQ(read.hit->context, c.context);
        ASSERT_TRUE(read.hit->wordOffset);
        EXPECT_EQ(read.hit->context->mid(*read.hit->wordOffset, c.word.size()), c.word);
    }
}

TEST(TextRecognitionSystemTest, ReadsTheWordUnderThePointerAndItsLine)
{
    FixtureText fixture({});
    expectWordsRead(fixture);
}

TEST(TextRecognitionSystemTest, ReadsLightTextOnADarkBackground)
{
    FixtureText fixture({QStringLiteral("--dark")});
    expectWordsRead(fixture);
}

TEST(TextRecognitionSystemTest, ALineCutByTheStripsEdgeLosesItsPartialFirstWord)
{
    FixtureText fixture({});
    ASSERT_TRUE(fixture.isReady());
    ScreenCaptureService capture;
    // Far enough right that the strip starts inside the line's first word.
    const QPointF stop = fixture.word(QStringLiteral("stop."));
    ASSERT_GT(stop.x() - 320, 20);
    const Read read = readAt(capture, stop);
    ASSERT_TRUE(read.hit) << read.failure.toStdString();
    EXPECT_EQ(read.hit->text, QStringLiteral("stop"));
    ASSERT_TRUE(read.hit->context);
    EXPECT_TRUE(read.hit->context->endsWith(QStringLiteral("with a full stop.")));
    EXPECT_FALSE(read.hit->context->startsWith(QStringLiteral("Every")));
    EXPECT_TRUE(read.hit->context->startsWith(QChar(0x2026))) << "the cut is marked";
}

namespace {

const QString ellipsis(QChar(0x2026));

// The sentence as far as the strip showed it: a piece of it, with an ellipsis on each side where
// it was cut, the word at its offset.
void expectAsFarAsShown(const std::optional<RecognizedHit> &hit, const QString &word, const QString &sentence)
{
    ASSERT_TRUE(hit) << qPrintable(word);
    EXPECT_EQ(hit->text, word);
    ASSERT_TRUE(hit->context && hit->wordOffset);
    EXPECT_EQ(hit->context->mid(*hit->wordOffset, word.size()), word);
    QString shown = *hit->context;
    const bool cutBefore = shown.startsWith(ellipsis);
    const bool cutAfter = shown.endsWith(ellipsis);
    // The engine may take a full stop for a comma; the words and their order are what count here.
    static const QRegularExpression stops(QStringLiteral("[.,;:]"));
    shown = shown.mid(cutBefore ? 1 : 0, shown.size() - cutBefore - cutAfter).remove(stops);
    const QString whole = QString(sentence).remove(stops);
    const qsizetype at = whole.indexOf(shown);
    ASSERT_GE(at, 0) << qPrintable(*hit->context) << " is not part of " << qPrintable(sentence);
    EXPECT_EQ(at > 0, cutBefore) << qPrintable(*hit->context);
    EXPECT_EQ(at + shown.size() < whole.size(), cutAfter) << qPrintable(*hit->context);
}

// One sentence longer than the strip is wide, in a window that paints it and in a terminal.
const QString longSentence =
    QStringLiteral("Lanterns glow while my friend reads a good book every evening beside the old clock and the warm "
                   "fire upstairs.");

} // namespace

TEST(TextRecognitionSystemTest, ASentenceLongerThanTheStripIsWholeOrMarkedWhereItIsCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile lines(dir.filePath(QStringLiteral("lines.txt")));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    lines.write(longSentence.toUtf8() + "\nThe lamp glows.\n");
    lines.close();
    const QString first = QStringLiteral("Lanterns");
    const QString last = QStringLiteral("upstairs");
    {
        FixtureText painted({QStringLiteral("--lines"), lines.fileName()}, 1270);
        ASSERT_TRUE(painted.isReady());
        Testing::await(TextRecognizer::warmUp());
        expectAsFarAsShown(Testing::screenTextAt(painted.word(first)), first, longSentence);
        expectAsFarAsShown(Testing::screenTextAt(painted.word(last + u'.')), last, longSentence);
    }

    Testing::Xterm terminal;
    ASSERT_TRUE(terminal.start(140, 4, QPoint(0, 0), {longSentence})) << "xterm must be installed";
    for (const QString &word : {first, last}) {
        const auto cells = std::find_if(terminal.words().begin(), terminal.words().end(),
                                        [&](const Testing::Xterm::Word &w) { return w.text == word; });
        ASSERT_NE(cells, terminal.words().end());
        expectAsFarAsShown(Testing::screenTextAt(QRectF(cells->box).center()), word, longSentence);
    }
}

TEST(TextRecognitionSystemTest, AWordReadsTheSameWhereverInsideAPixelThePointerStands)
{
    // xterm at 80 columns, its rows broken between words; the pointer on a word's centre, on its
    // row's seventh line of pixels, at the pixel's corner and a sixteenth of a pixel in from it (where
    // the pointer's point stands).
    const QStringList rows {
        QStringLiteral("Farmers carry fresh bread across quiet valleys. Young doctors visit distant"),
        QStringLiteral("villages during winter. Strong rivers flood green meadows every spring. Clever"),
        QStringLiteral("students write careful letters before breakfast. Old sailors mend torn nets"),
        QStringLiteral("beside calm harbours.")};
    Testing::Xterm terminal;
    ASSERT_TRUE(terminal.start(80, int(rows.size()) + 2, QPoint(0, 0), rows)) << "xterm must be installed";
    Testing::await(TextRecognizer::warmUp());
    for (const QString &word : {QStringLiteral("meadows"), QStringLiteral("breakfast"), QStringLiteral("Old")}) {
        const auto cells = std::find_if(terminal.words().begin(), terminal.words().end(),
                                        [&](const Testing::Xterm::Word &w) { return w.text == word; });
        ASSERT_NE(cells, terminal.words().end());
        const QPoint pixel(cells->box.left() + cells->box.width() / 2, cells->box.top() + 6);
        for (const QPointF at : {QPointF(pixel), QPointF(pixel) + QPointF(0.0625, 0.0625)}) {
            SCOPED_TRACE(testing::Message() << word.toStdString() << " at " << at.x() << "," << at.y());
            const auto hit = Testing::screenTextAt(at);
            EXPECT_EQ(hit ? hit->text : QString(), word);
        }
    }
}

TEST(TextRecognitionSystemTest, AStyledWordInAListItemIsReadAsItselfOrNotAtAllNeverAsTheRowAbove)
{
    // Firefox, filling the screen, shows a list item of two rows in its default font; the second
    // starts with a word in bold, italic and underline, each an element of its own, under "the ripest".
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile page(dir.filePath(QStringLiteral("list.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!DOCTYPE html><html><body style='margin:0;background:#fff;color:#000'>"
               "<ul style='position:absolute;left:0;top:100px;margin:0;padding-left:40px'>"
               "<li>the ripest plums<br><b><i><u>dried</u></i></b> in the sun</li></ul></body></html>");
    page.close();
    QProcess firefox;
    firefox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    firefox.start(QStringLiteral("firefox"),
                  {QStringLiteral("--no-remote"), QStringLiteral("--profile"), dir.path(), QStringLiteral("--kiosk"),
                   QUrl::fromLocalFile(page.fileName()).toString()});
    ASSERT_TRUE(firefox.waitForStarted(10000)) << "firefox must be installed";
    const auto closeFirefox = qScopeGuard([&] { Testing::endProcess(firefox); });

    // The rows' ink, found from the pixels once the page is drawn: bands of lines of pixels with
    // dark ones, top first (the underline may be one of its own, under the second row).
    Display *d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const auto closeDisplay = qScopeGuard([&] { XCloseDisplay(d); });
    const QRect area(40, 100, 400, 60);
    std::vector<QRect> rows;
    ASSERT_TRUE(Testing::spinUntil(
        [&] {
            XImage *shot = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), unsigned(area.width()),
                                     unsigned(area.height()), AllPlanes, ZPixmap);
            if (!shot)
                return false;
            rows.clear();
            int dark = 0;
            bool inRow = false;
            for (int y = 0; y < area.height(); ++y) {
                QRect line;
                for (int x = 0; x < area.width(); ++x) {
                    if ((XGetPixel(shot, x, y) & 0xff) < 0x80)
                        line |= QRect(area.x() + x, area.y() + y, 1, 1);
                }
                dark += line.isEmpty() ? 0 : 1;
                if (!line.isEmpty() && inRow)
                    rows.back() |= line;
                else if (!line.isEmpty())
                    rows.push_back(line);
                inRow = !line.isEmpty();
            }
            XDestroyImage(shot);
            // Letters on a white page, not a window still black.
            return rows.size() >= 2 && dark < area.height() * 3 / 4 && rows[0].width() > 60;
        },
        std::chrono::seconds(60)))
        << "the page was not drawn";
    Testing::await(TextRecognizer::warmUp());
    // Across the styled word's letters (it is some 40 pixels wide), at its top, middle and bottom
    // (the underline) heights.
    const QRect second = rows[1];
    for (const int y : {second.top() + 1, second.center().y(), second.bottom()}) {
        for (int x = second.left() + 3; x <= second.left() + 35; x += 8) {
            const auto hit = Testing::screenTextAt(QPointF(x, y));
            EXPECT_TRUE(!hit || hit->text == QStringLiteral("dried"))
                << "read as " << qPrintable(hit->text) << " at " << x << "," << y;
        }
    }
}

TEST(TextRecognitionSystemTest, AGuttersLineNumbersAreNotReadIntoTheSentence)
{
    // An editor's numbers, each in a gutter of its own shade set off by a line, or on the text's own
    // ground a few pixels before it with nothing between them: neither in the sentence, and the
    // line's first word kept.
    const QStringList sentences {QStringLiteral("The house is big and the garden is green."),
                                 QStringLiteral("We flew to the coast in May."),
                                 QStringLiteral("My cousin walks along the canal.")};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile lines(dir.filePath(QStringLiteral("lines.txt")));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    lines.write(sentences.join(u'\n').toUtf8());
    lines.close();
    for (const char *gutter : {"--gutter", "--close-gutter"}) {
        SCOPED_TRACE(gutter);
        FixtureText editor({QString::fromLatin1(gutter), QStringLiteral("--lines"), lines.fileName()});
        ASSERT_TRUE(editor.isReady());
        Testing::await(TextRecognizer::warmUp());
        for (const auto &[word, sentence] :
             {std::pair {QStringLiteral("house"), sentences[0]}, std::pair {QStringLiteral("The"), sentences[0]},
              std::pair {QStringLiteral("flew"), sentences[1]}, std::pair {QStringLiteral("coast"), sentences[1]},
              std::pair {QStringLiteral("cousin"), sentences[2]}, std::pair {QStringLiteral("canal."), sentences[2]}}) {
            SCOPED_TRACE(word.toStdString());
            const auto hit = Testing::screenTextAt(editor.word(word));
            expectAsFarAsShown(hit, QString(word).remove(u'.'), sentence);
            EXPECT_FALSE(hit && hit->context && hit->context->contains(QRegularExpression(QStringLiteral("\\d"))))
                << qPrintable(*hit->context);
        }
    }
}

TEST(TextRecognitionSystemTest, EmptyImagesAndAMissingModelGiveNoWord)
{
    QImage text(320, 60, QImage::Format_RGB32);
    text.fill(Qt::white);
    EXPECT_FALSE(Testing::await(TextRecognizer::recognizeWord(QImage(), QRectF(0, 0, 320, 60), QPointF(10, 10))));

    auto engine = Native::service<Native::TextRecognition>();
    EXPECT_TRUE(std::holds_alternative<Native::RecognitionFailure>(engine->recognize(QImage(), QRectF(0, 0, 1, 1))));
    EXPECT_TRUE(std::holds_alternative<Native::RecognitionFailure>(engine->recognize(text, QRectF(2, 2, 1, 1))));

    // An engine that finds no model answers every request with a failure, never a crash.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", empty.path().toLocal8Bit());
    auto broken = Native::TextRecognition::makeDefault();
    EXPECT_TRUE(std::holds_alternative<Native::RecognitionFailure>(broken->recognize(text, QRectF(0, 0, 1, 1))));
    {
        Native::ScopedOverride<Native::TextRecognition> override(broken);
        Testing::await(TextRecognizer::warmUp());
        EXPECT_FALSE(Testing::await(TextRecognizer::recognizeWord(text, QRectF(0, 0, 320, 60), QPointF(10, 10))));
    }
    if (saved.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", saved);
}

} // namespace

// The user guide in the help window: every link and picture resolves, every key and menu path it
// names exists, and the quick reference names exactly the escapes the format check accepts.

#include "appcore/settings/option_commands.h"
#include "appcore/data/output_format.h"
#include "ui/shell/guide_keys.h"
#include "ui/shell/help_window.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Turns back the three entities the guide's HTML uses, so captured text compares with plain
// strings. "&amp;" goes last so that "&amp;gt;" ends as "&gt;" and is not decoded a second time
// into ">".
QString Unescape(QString text)
{
    return text.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QStringList Captures(const QString& html, const QString& pattern)
{
    QStringList out;
    QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    // Yields capture group 1 of every match, with runs of whitespace collapsed by simplified() and
    // then unescaped. DotMatchesEverything lets a lazy pattern such as <kbd>(.*?)</kbd> match
    // across a line break inside the HTML.
    for (auto it = re.globalMatch(html); it.hasNext();) out << Unescape(it.next().captured(1).simplified());
    return out;
}

// The guide as the help window shows it: every page reached by links from the contents page.
struct Guide {
    // The map also marks pages as visited. A page that fails to load is never stored, so each
    // further link to it adds the same fault again.
    std::map<QString, QString> pages;  // url without fragment -> html
    // One line of text per problem found, joined into the failure message by the first test.
    QStringList faults;
};

Guide WalkGuide()
{
    HelpBrowser browser;
    Guide guide;
    // Fragments are checked only after the walk, because the page a link names may not have been
    // loaded yet when the link is seen.
    std::vector<std::pair<QUrl, QString>> anchors;  // (page, fragment) that links ask for
    QList<QUrl> todo{kGuideContents};
    while (!todo.isEmpty()) {
        const QUrl url = todo.takeFirst();
        // The same page is often queued many times, because every link pushes it. This check makes
        // the walk finish and load each page once.
        if (guide.pages.count(url.toString())) continue;
        const QString html = browser.loadResource(QTextDocument::HtmlResource, url).toString();
        // Anything without a closing html tag counts as no page, including an empty result for a
        // missing resource.
        if (!html.contains(QStringLiteral("</html>"))) {
            guide.faults << QStringLiteral("no page at ") + url.toString();
            continue;
        }
        guide.pages[url.toString()] = html;
        for (const QString& href : Captures(html, QStringLiteral("href=\"([^\"]*)\""))) {
            const QUrl target = url.resolved(QUrl(href));
            const QUrl page = target.adjusted(QUrl::RemoveFragment);
            // Relative hrefs resolve against the qrc page URL and keep its scheme, so only
            // absolute links to other schemes land here.
            if (target.scheme() != QStringLiteral("qrc")) {
                guide.faults << url.toString() + QStringLiteral(" leaves the guide: ") + href;
            } else if (href.endsWith(QStringLiteral(".css"))) {
                // A qrc URL maps to a resource path by prefixing ':', e.g. qrc:/help/guide.css
                // becomes :/help/guide.css.
                if (!QFile::exists(QLatin1Char(':') + target.path())) guide.faults << QStringLiteral("no style sheet ") + href;
            } else {
                todo << page;
                if (target.hasFragment()) anchors.emplace_back(page, target.fragment());
            }
        }
        for (const QString& src : Captures(html, QStringLiteral("src=\"([^\"]*)\""))) {
            // A picture counts as missing when QImage cannot load it, whether the file is absent
            // or unreadable.
            if (QImage(QLatin1Char(':') + url.resolved(QUrl(src)).path()).isNull())
                guide.faults << url.toString() + QStringLiteral(" shows a missing picture: ") + src;
        }
    }
    for (const auto& [page, fragment] : anchors) {
        const auto found = guide.pages.find(page.toString());
        if (found == guide.pages.end()) continue;  // already reported as no page
        // The fragment must appear literally as id="name" somewhere in the page's HTML text.
        if (!found->second.contains(QStringLiteral("id=\"") + fragment + QLatin1Char('"')))
            guide.faults << page.toString() + QStringLiteral(" has no place named ") + fragment;
    }
    return guide;
}

TEST(Guide, EveryLinkAndPictureResolvesAndEveryPageIsReached)
{
    const Guide guide = WalkGuide();
    EXPECT_TRUE(guide.faults.isEmpty()) << guide.faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(guide.pages.count(kGuideKeysPage.toString()));
    // Every .html file under :/help must be reached from the contents page, so an orphan page
    // fails with its file name.
    for (const QString& file : QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}))
        EXPECT_TRUE(guide.pages.count(QStringLiteral("qrc:/help/") + file)) << "no link leads to " << file.toStdString();
}

TEST(Guide, EveryMarkedKeyAndMenuPathExists)
{
    std::set<QString> menuPaths;
    QStringList keys;
    for (const GuideCommand& command : GuideCommands()) {
        if (!command.menuPath.empty()) menuPaths.insert(QString::fromStdString(command.menuPath));
        // A command may list several keys joined by "; ". Empty pieces are dropped.
        keys << QString::fromStdString(command.keys).split(QStringLiteral("; "), Qt::SkipEmptyParts);
    }
    for (const std::string& title : GuideMenuTitles()) menuPaths.insert(QString::fromStdString(title));
    for (const HandKey& key : HandListedKeys()) keys << QString::fromLatin1(key.keys);
    const auto known = [&](const QString& key) {
        for (const QString& k : keys)
            if (k == key || (!QKeySequence(k).isEmpty() && QKeySequence(k) == QKeySequence(key))) return true;
        return false;
    };

    // Counting the marks makes the test fail if the patterns stop matching the markup, instead of
    // passing with nothing checked.
    int marks = 0;
    for (const auto& [url, html] : WalkGuide().pages) {
        for (const QString& key : Captures(html, QStringLiteral("<kbd>(.*?)</kbd>"))) {
            ++marks;
            EXPECT_TRUE(known(key)) << url.toStdString() << " names the key " << key.toStdString();
        }
        for (const QString& path : Captures(html, QStringLiteral("<span class=\"menu\">(.*?)</span>"))) {
            ++marks;
            // Paths are unescaped by Captures, so "File &gt; Options" in the page matches "File >
            // Options" in the set.
            EXPECT_TRUE(menuPaths.count(path)) << url.toStdString() << " names the menu path " << path.toStdString();
        }
    }
    EXPECT_GT(marks, 0);
}

TEST(Guide, KeysPageListsOptionsByTheirFixedPartAndTheKeysOutsideTheTable)
{
    const QString page = QString::fromStdString(GuideKeysPage());
    // This test reads the raw page text, so the expected strings keep their HTML entities.
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"menu\">File &gt; Options &gt; Color tolerance</span>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"menu\">Edit &gt; Copy All Data</span></td><td><kbd>Ctrl+C</kbd> or <kbd>Ctrl+Ins</kbd>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<kbd>Ctrl+F4</kbd>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<kbd>Ctrl+PgUp</kbd>")));
}

std::string QuickReference()
{
    QFile file(QStringLiteral(":/text/quickref.txt"));
    // A failed open only records a failure. Reading goes on and hands an empty body to
    // QuickReferenceBody.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return QuickReferenceBody(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Whether the format check knows `c` as an escape: a format with it is not refused as unknown.
bool AcceptedEscape(wchar_t c)
{
    // The escape under test goes between an x escape and a y escape. When c is itself x or y, it
    // fills that place instead of adding a second copy. For example, 'd' gives \x\d\y, 'x' gives
    // \x\y, and 'y' gives \x \y.
    std::wstring format = L"\\x";
    if (c == L'y' || c == L'Y') format = L"\\x \\";
    else if (c == L'x' || c == L'X') format = L"\\";
    else format += L"\\";
    format += c;
    if (c != L'y' && c != L'Y') format += L"\\y";
    // An empty refusal text means the format was accepted.
    return FormatStringRefusal(format).empty();
}

TEST(QuickReference, NamesExactlyTheEscapesTheFormatCheckAccepts)
{
    const std::string text = QuickReference();
    std::set<wchar_t> named;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\\') named.insert(static_cast<wchar_t>(text[++i]));
    for (wchar_t c : named) EXPECT_TRUE(AcceptedEscape(c)) << "the quick reference names \\" << char(c);
    // The reverse direction: every printable ASCII character from space to tilde that the check
    // accepts must appear in the reference.
    for (wchar_t c = 0x20; c < 0x7f; ++c)
        if (AcceptedEscape(c)) {
            EXPECT_TRUE(named.count(c)) << "the quick reference leaves out \\" << char(c);
        }
}

// The about box wraps the text to its width; a line end inside a paragraph would break the
// paragraph a second time. So each line ends a sentence, or is a short heading.
TEST(QuickReference, HoldsNoLineEndsInsideAParagraph)
{
    const QStringList lines = QString::fromStdString(QuickReference()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // A line ending in a full stop ends a sentence. Any other line, blank lines included, must
        // be shorter than 40 characters.
        if (line.endsWith(QLatin1Char('.'))) continue;
        EXPECT_LT(line.size(), 40) << "line " << i + 1 << " goes on: " << line.toStdString();
    }
}

}  // namespace

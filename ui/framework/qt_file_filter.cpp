/*
 * Turns a Windows-style filter string into NameFilter entries whose labels Qt's file dialogs show.
 * It also matches file names against a filter's patterns and splits a starting name into folder,
 * file name and filter. ParseWindowsFilter's output feeds both QtNameFilters and SplitInitialName,
 * and the filterIndex that SplitInitialName returns indexes that same vector.
 */
#include "ui/framework/qt_file_filter.h"

#include <QFileInfo>
#include <QRegularExpression>

std::vector<NameFilter> ParseWindowsFilter(const QString& filter)
{
    std::vector<NameFilter> result;
    const QStringList parts = filter.split(u'|');
    // Parts are read in pairs, description then patterns, and a trailing "|" leaves a lone last
    // part that the loop skips. For "Targa (*.tga)|*.tga;*.*|" the label becomes "Targa (*.tga *)"
    // and the patterns are {"*.tga", "*"}.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // An empty description ends the list, and any pairs after it are dropped.
        if (description.isEmpty()) break;
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        // Qt reads the patterns from a trailing "(...)"; replace any the description carries.
        static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        description.remove(trailingGroup);
        result.push_back({description + QStringLiteral(" (") + patterns.join(u' ') + u')', patterns});
    }
    return result;
}

QStringList QtNameFilters(const std::vector<NameFilter>& filters)
{
    QStringList list;
    for (const NameFilter& f : filters) list << f.label;
    return list;
}

bool MatchesPatterns(const QString& fileName, const QStringList& patterns)
{
    for (const QString& pattern : patterns) {
        // Each pattern becomes an anchored regular expression, so "*.tga" must match the whole
        // name.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch()) return true;
    }
    return false;
}

InitialSelection SplitInitialName(const QString& initialName, const std::vector<NameFilter>& filters)
{
    InitialSelection selection;
    if (initialName.isEmpty()) return selection;
    const QFileInfo info(initialName);
    const QString name = info.fileName();
    // Only the first of several ";"-separated patterns picks the filter; when no filter holds it,
    // filterIndex stays 0.
    if (name.contains(u'*') || name.contains(u'?')) {
        selection.directory = info.path();
        const QStringList wanted = name.split(u';', Qt::SkipEmptyParts);
        for (size_t i = 0; i < filters.size(); ++i) {
            if (filters[i].patterns.contains(wanted.value(0), Qt::CaseInsensitive)) {
                selection.filterIndex = static_cast<int>(i);
                break;
            }
        }
    } else if (initialName.endsWith(u'/') || info.isDir()) {
        selection.directory = initialName;
    } else {
        selection.directory = info.path();
        selection.fileName = name;
    }
    return selection;
}

#pragma once
// Windows-style file filters ("desc|*.a;*.b|desc|*.c|") in the form Qt's file dialogs take.

#include <QString>
#include <QStringList>

#include <vector>

struct NameFilter {
    QString label;         // "Targa files (*.tga)"
    QStringList patterns;  // {"*.tga"}; "*.*" becomes "*"
};

std::vector<NameFilter> ParseWindowsFilter(const QString& filter);
QStringList QtNameFilters(const std::vector<NameFilter>& filters);

// Whether `fileName` matches one of the patterns, regardless of letter case.
bool MatchesPatterns(const QString& fileName, const QStringList& patterns);

// "folder/*.kpd" → start folder "folder", the filter holding "*.kpd", no file name;
// "folder/name.png" → start folder and file name.
struct InitialSelection {
    QString directory;
    QString fileName;
    int filterIndex = 0;
};
InitialSelection SplitInitialName(const QString& initialName, const std::vector<NameFilter>& filters);

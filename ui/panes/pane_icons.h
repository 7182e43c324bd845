#pragma once
// The data-set pane's nine button images, drawn rather than loaded: 0 delete selected, 1 delete
// all, 2 sort on X, 3 copy selected, 4 copy set, 5 save set as text, 6 rename set, 7 new set,
// 8 delete set.

#include <QIcon>

QIcon PaneButtonIcon(int index);

#pragma once
// All data sets of a window as one table over a common X grid: column 0 the equally spaced X
// values, one column per set with its Y interpolated linearly or by the natural spline and,
// outside the set's X range, empty or extrapolated linearly. On logarithmic axes the grid and
// the interpolation run on the logarithms. Finite data give finite cells or a refusal. A cell
// within a few units in the last place of the numbers it was computed from is rounding noise of
// zero and holds 0 (on a logarithmic axis, the logarithm 0: the value 1).

#include "appcore/data/data_set.h"

#include <string>
#include <vector>

// One set's points sorted on x (NaN last), as logarithms on logarithmic axes.
struct TableCurve {
    std::vector<double> x, y;
};

// What the table is made from, taken once from the sets when the dialog opens.
struct TableSource {
    std::vector<TableCurve> curves;
    std::vector<std::wstring> names;  // the headers of the columns after "x"
    int logX = 0, logY = 0;
    double minX = 0, maxX = 0;        // graph values over all points
    bool nonFinite = false;           // a point's X or Y is infinite or NaN
    bool nonPositiveOnLog = false;    // a point has no logarithm on a logarithmic axis
};

TableSource MakeTableSource(const std::vector<DataSet>& sets, int logX, int logY);

// The dialog's inputs: the three edits as typed (empty means the default) and the two lists.
struct TableSpec {
    std::wstring from, to, count;
    bool spline = false;       // "Cubic Spline" rather than "Linear"
    bool extrapolate = false;  // "Linear" rather than "None"
};

// Columns of equal length; NaN marks an empty cell. Empty after a refusal.
using Table = std::vector<std::vector<double>>;

struct TableResult {
    Table table;
    std::wstring refusal;  // the text shown in place of the table; empty when the table was made
};

inline constexpr int kDefaultTableRows = 25;
inline constexpr int kMaxTableRows = 100000;

TableResult ComputeTable(const TableSource& source, const TableSpec& spec);

// The preview's curves: one per set column.
int GetCurveCount(const Table& table);
// Empties both vectors, then the grid X and the value of column index + 1 for every row whose
// value is finite.
void GetCurve(const Table& table, int index, std::vector<double>& xs, std::vector<double>& ys);

// How the rows are spaced and the values interpolated on these axes, for the dialog's note.
std::wstring TableSpacingText(int logX, int logY);

// A list cell: "%.<digits>g" with the digits clamped to 1..17, empty when not finite.
std::wstring TableCellText(double value, int digits);
// The clipboard text: per row the X as "%<N+7>.<N>g", then per set a tab and its value as
// "%<M+7>.<M>g" (a tab alone for an empty cell), then "\r\n". Digits clamped to 1..17.
std::wstring TableClipboardText(const Table& table, int numsigx, int numsigy);

/*
 * Shows every data set sampled over a common X grid, built from the range, count and method boxes.
 * Each edit runs UpdateTable, which recomputes result_ and either shows it through TableModel or
 * shows the refusal text and disables OK. While the dialog is open it serves as the host's point
 * preview and hands out the table's curves. ClearPreview detaches it, from done() or the
 * destructor. OK builds the clipboard text and passes it to copyText.
 */
#include "ui/dialogs/copy_as_table_dlg.h"

#include "ui/framework/busy_scope.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The table as the list shows it: cells are formatted only when drawn, so 100,000 rows cost
// nothing until they scroll into view.
class TableModel : public QAbstractTableModel {
public:
    // The header "x" comes first, then one header per set name, so the column count is the number
    // of names plus 1.
    TableModel(const std::vector<std::wstring>& names, int numsigx, int numsigy, QObject* parent)
        : QAbstractTableModel(parent), numsigx_(numsigx), numsigy_(numsigy)
    {
        headers_ << QStringLiteral("x");
        for (const std::wstring& name : names) headers_ << QString::fromStdWString(name);
    }

    // The reset makes attached views drop what they hold before table_ changes. The model only
    // points at the table and does not own it.
    void SetTable(const Table* table)
    {
        beginResetModel();
        table_ = table;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The row count is the length of the first column. A null table or an empty one gives 0
        // rows.
        return parent.isValid() || !table_ || table_->empty() ? 0 : static_cast<int>((*table_)[0].size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(headers_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A column past the table's computed columns shows blank, since the headers can outnumber
        // them.
        if (role != Qt::DisplayRole || !table_ || index.column() >= static_cast<int>(table_->size())) return {};
        const double v = (*table_)[static_cast<size_t>(index.column())][static_cast<size_t>(index.row())];
        // Column 0 is X and is formatted with numsigx. Every other column uses numsigy.
        return QString::fromStdWString(TableCellText(v, index.column() == 0 ? numsigx_ : numsigy_));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= headers_.size()) return {};
        return headers_[section];
    }

private:
    QStringList headers_;
    const Table* table_ = nullptr;
    int numsigx_, numsigy_;
};

CCopyAsTableDlg::CCopyAsTableDlg(const std::vector<DataSet>& sets, int logX, int logY, int numsigx, int numsigy,
                                 PointPreviewHost* host, CopyText copyText, QWidget* parent)
    : QDialog(parent), source_(MakeTableSource(sets, logX, logY)), numsigx_(numsigx), numsigy_(numsigy),
      host_(host), copyText_(std::move(copyText)), from_(new QLineEdit(this)), to_(new QLineEdit(this)),
      count_(new QLineEdit(this)), interpolation_(new QComboBox(this)), extrapolation_(new QComboBox(this)),
      list_(new QTableView(this)), model_(new TableModel(source_.names, numsigx, numsigy, this)),
      spacing_(new QLabel(this)), error_(new QPlainTextEdit(this)), ok_(new QPushButton(tr("OK"), this))
{
    setWindowTitle(QStringLiteral("Copy All Data Sets as Table"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/koptra.png")));

    auto* group = new QGroupBox(QStringLiteral("Table range:"), this);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("From (default: minimum X):"), from_);
    form->addRow(QStringLiteral("To (default: maximum X):"), to_);
    form->addRow(QStringLiteral("Number of points (default 25):"), count_);
    interpolation_->addItems({QStringLiteral("Linear"), QStringLiteral("Cubic Spline")});
    extrapolation_->addItems({QStringLiteral("None"), QStringLiteral("Linear")});
    form->addRow(QStringLiteral("Interpolation:"), interpolation_);
    form->addRow(QStringLiteral("Extrapolation:"), extrapolation_);
    spacing_->setText(QString::fromStdWString(TableSpacingText(logX, logY)));
    spacing_->setWordWrap(true);
    form->addRow(spacing_);

    list_->setModel(model_);
    list_->setSortingEnabled(false);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    error_->setReadOnly(true);
    error_->hide();

    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(list_, 1);
    layout->addWidget(error_, 1);
    layout->addLayout(buttons);
    resize(520, 520);

    for (QLineEdit* edit : {from_, to_, count_}) connect(edit, &QLineEdit::textChanged, this, &CCopyAsTableDlg::UpdateTable);
    for (QComboBox* box : {interpolation_, extrapolation_})
        connect(box, &QComboBox::currentIndexChanged, this, &CCopyAsTableDlg::UpdateTable);

    // The table is computed once here, so the list and the OK state match the empty boxes. Only
    // then does the host get this dialog as its preview.
    UpdateTable();
    if (host_) host_->SetPointPreview(this);
}

CCopyAsTableDlg::~CCopyAsTableDlg() { ClearPreview(); }

void CCopyAsTableDlg::UpdateTable()
{
    TableSpec spec;
    spec.from = from_->text().toStdWString();
    spec.to = to_->text().toStdWString();
    spec.count = count_->text().toStdWString();
    spec.spline = interpolation_->currentIndex() == 1;
    spec.extrapolate = extrapolation_->currentIndex() == 1;
    // Each change of the range or the method computes the table again, from every set's points.
    BusyScope busy;
    // The model lets go of result_.table before it is reassigned, so the view never reads it
    // mid-assignment.
    model_->SetTable(nullptr);
    result_ = ComputeTable(source_, spec);
    // An empty refusal means success, and the list and OK are shown. Otherwise the refusal text
    // replaces the list and OK is disabled.
    if (result_.refusal.empty()) {
        model_->SetTable(&result_.table);
        list_->resizeColumnsToContents();
        error_->hide();
        list_->show();
        ok_->setEnabled(true);
    } else {
        error_->setPlainText(QString::fromStdWString(result_.refusal));
        list_->hide();
        error_->show();
        ok_->setEnabled(false);
    }
    // The host is asked to redraw so the preview follows the new table.
    if (host_) host_->InvalidatePreview();
}

int CCopyAsTableDlg::GetCurveCount() const { return ::GetCurveCount(result_.table); }

void CCopyAsTableDlg::GetCurve(int index, std::vector<double>& xs, std::vector<double>& ys) const
{
    ::GetCurve(result_.table, index, xs, ys);
}

void CCopyAsTableDlg::accept()
{
    // Checked again because accept() can be reached without the OK button. A refused or empty
    // table copies nothing and leaves the dialog open.
    if (!result_.refusal.empty() || result_.table.empty()) return;
    std::wstring text;
    {
        BusyScope busy;  // a table of many rows
        text = TableClipboardText(result_.table, numsigx_, numsigy_);
    }
    if (copyText_) copyText_(text);
    QDialog::accept();
}

void CCopyAsTableDlg::done(int result)
{
    // The preview is detached when the dialog ends, not only at destruction, so the host stops
    // drawing this table once it closes.
    ClearPreview();
    QDialog::done(result);
}

void CCopyAsTableDlg::ClearPreview()
{
    // host_ is cleared before the calls, so a second call (from done() and then the destructor)
    // does nothing.
    if (!host_) return;
    PointPreviewHost* host = host_;
    host_ = nullptr;
    host->SetPointPreview(nullptr);
    host->InvalidatePreview();
}

#pragma once
// "Copy All Data Sets as Table": the table of all sets over a common X grid, recomputed on every
// edit and drawn by the window as a preview while the dialog is open; OK copies it as
// tab-separated text.

#include "appcore/data/copy_table.h"
#include "appcore/data/point_preview.h"

#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TableModel;

class CCopyAsTableDlg : public QDialog, public IPointPreview {
    Q_OBJECT
public:
    using CopyText = std::function<bool(const std::wstring&)>;

    // `host` (may be null) gets this dialog as its preview while it is open; `copyText` puts
    // the text on the clipboard and reports it.
    CCopyAsTableDlg(const std::vector<DataSet>& sets, int logX, int logY, int numsigx, int numsigy,
                    PointPreviewHost* host, CopyText copyText, QWidget* parent);
    ~CCopyAsTableDlg() override;

    int GetCurveCount() const override;
    void GetCurve(int index, std::vector<double>& xs, std::vector<double>& ys) const override;

    void UpdateTable();
    const TableResult& Result() const { return result_; }

    QLineEdit* FromEdit() const { return from_; }
    QLineEdit* ToEdit() const { return to_; }
    QLineEdit* CountEdit() const { return count_; }
    QComboBox* Interpolation() const { return interpolation_; }
    QComboBox* Extrapolation() const { return extrapolation_; }
    // The note under the choices on how rows are spaced and values interpolated on these axes.
    QLabel* SpacingNote() const { return spacing_; }
    QTableView* List() const { return list_; }
    QPlainTextEdit* ErrorText() const { return error_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;
    void done(int result) override;

private:
    void ClearPreview();

    TableSource source_;
    TableResult result_;
    int numsigx_, numsigy_;
    PointPreviewHost* host_;
    CopyText copyText_;
    QLineEdit* from_;
    QLineEdit* to_;
    QLineEdit* count_;
    QComboBox* interpolation_;
    QComboBox* extrapolation_;
    QTableView* list_;
    TableModel* model_;
    QLabel* spacing_;
    QPlainTextEdit* error_;
    QPushButton* ok_;
};

#pragma once

#include "ui/application/window_registry.h"
#include "ui/controls/residual_axis_menu.h"

#include <QMainWindow>

class QCPGraph;
class QCustomPlot;
class QPushButton;
class QTableWidget;

namespace tals {

class TMainWindow;
class TUserInput;
class TValueText;
class Ttals352;

// "Прогон": the current-output run over the five rows of the model's run
// table. Each row's tape reading gives the level the transducer should
// measure and the current it should put out; "Установить" captures the level
// and current readings into the row the level stands at, the grid marks the
// differences and the chart draws the level errors. Starting the run puts the
// transducer into a 15000 mm span with 4-20 mA; stopping restores 30000 mm.
class TFormProgon : public QMainWindow, public TRefreshable
{
    Q_OBJECT

public:
    // A current reading older than the main window's poll cycle counts as
    // stale at the capture.
    TFormProgon(Ttals352 &model, TUserInput &input, TMainWindow &main, QWidget *parent = nullptr);
    ~TFormProgon() override;

    Ttals352 &Model() { return m_model; }
    QTableWidget *Grid() const { return m_grid; }
    QCustomPlot *Chart() const { return m_chart; }
    QPushButton *CaptureButton() const { return m_bbtnSet; }
    // The row the level reading stands at (1..5), 0 for none.
    int CurrentRow() const;
    // How the grid draws a cell (row 1..5, column 0..6) now.
    bool IsCellBold(int row, int column) const;
    QColor CellBackground(int row, int column) const;

public slots:
    // Chart, axis, grid repaint, capture caption, PPM and order labels.
    void Refresh() override;
    // The grid texts, then Refresh.
    void Update();
    // Opened again through the main window.
    void Reopened() { Refresh(); }
    void Capture();
    void StartRun();
    void StopRun();
    // After the question: the run table from its template.
    void MakeTemplate();
    void ChangeRuletka();
    void ChangeGate();
    void SetAxisAutomatic(bool automatic);

signals:
    // "График": the report of this window is asked for.
    void ReportRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class TCellPainter;
    QAction *AddAction(const char *name, const QString &text, void (TFormProgon::*slot)());
    void FillGrid();
    void FillChart();

    Ttals352 &m_model;
    TUserInput &m_input;
    TMainWindow &m_main;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_bbtnSet = nullptr;
    QCustomPlot *m_chart = nullptr;
    QCPGraph *m_series = nullptr;
    TValueText *m_lblPPM = nullptr;
    TValueText *m_lblNNZ = nullptr;
    TResidualAxis m_axis;
};

} // namespace tals

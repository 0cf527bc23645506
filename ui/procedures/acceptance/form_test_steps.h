#pragma once

#include <QSize>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QPushButton;

namespace tals {

class TTestChart;
class TTestDistances;
class TUserInput;
class TValueText;
class Ttals352;

// What the error test windows share: the value texts of the stepping object
// (start, stop, offset and the present reference distance) with the entry of
// the range, the four step buttons, the record, clear and save buttons, and
// the error chart with its title, home ranges and keys. Each window lays these
// out with its own controls, records its own readings, draws its own series
// and writes its own file.
class TFormTestSteps : public QWidget
{
    Q_OBJECT

public:
    ~TFormTestSteps() override;

    TTestChart *Chart() const { return m_chart; }

public slots:
    // The value texts.
    virtual void Refresh();
    void First();
    void Prior();
    void Next();
    void Last();
    // Records the readings at the present reference distance and steps on.
    virtual void Record() = 0;
    // After the question: empties the error series.
    void ClearChart();
    virtual void SaveText() = 0;
    void ChangeStart();
    void ChangeStop();
    void ChangeOffset();

protected:
    // What sets one test window apart from the other.
    struct TKind
    {
        QString name; // the object name, which also keeps the placement
        QString caption;
        QSize size;
        int maxDistance = 0; // the start and stop are entered up to it
        double maxError = 0; // the home Y range is ±maxError
    };

    TFormTestSteps(const TKind &kind, Ttals352 &model, TTestDistances &steps, TUserInput &input,
                   QWidget *parent);

    // The four step buttons in a row, connected.
    QHBoxLayout *CreateStepButtons();
    // The record, clear and save buttons, one under the other.
    void AddTestButtons(QBoxLayout *to);
    // The controls on the left, the chart's column on the right taking the width.
    void PlaceColumns(QLayout *controls, QLayout *chart);
    virtual void ClearErrors() = 0;
    // The chart's title from the device and its home ranges from the steps.
    virtual void SetUpChart();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Ttals352 &m_model;
    TTestDistances &m_steps;
    TValueText *m_lblStart = nullptr;
    TValueText *m_lblStop = nullptr;
    TValueText *m_lblOffset = nullptr;
    TValueText *m_lblIdeal = nullptr;
    TTestChart *m_chart = nullptr;

private:
    QPushButton *m_bbtnRecord = nullptr;
    QPushButton *m_bbtnClear = nullptr;
    QPushButton *m_bbtnSaveText = nullptr;
    TUserInput &m_input;
    int m_maxDistance;
    double m_maxError;
};

} // namespace tals

#pragma once

#include "device/test_tube.h"
#include "ui/procedures/acceptance/form_test_steps.h"

#include <functional>

class QCPGraph;
class QComboBox;
class QLabel;

namespace tals {

// What the tube test report shows.
struct TTubeReport
{
    QString Title; // description, slope and offset texts
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    std::vector<TTubePoint> Errors;
};

// "Проверка погрешности труб": steps the target along a tube forwards or
// backwards, records the measured distance at each set distance, fits the line
// that maps measured onto set distances and draws each point's deviation from
// it. The results go to "TestTube" + description + ".txt" and to the report.
class TFormTestTube : public TFormTestSteps
{
    Q_OBJECT

public:
    using TShowReport = std::function<void(const TTubeReport &)>;

    TFormTestTube(Ttals352 &model, TTestTube &steps, TUserInput &input, const QString &programDir,
                  TShowReport showReport = {}, QWidget *parent = nullptr);

    const TTubeMeasurements &Measurements() const { return m_measured; }
    QCPGraph *ErrorSeries() const { return m_errors; }
    TTubeFit Fit() const { return m_fit; }
    QString Description() const { return m_description; }
    // The report's contents as the window stands.
    TTubeReport ReportData() const;

public slots:
    void Refresh() override;
    // Empties the series, goes to the first or last step by the direction and
    // asks for the tube description.
    void StartTest();
    // Records the measured distance and steps on in the test's direction.
    void Record() override;
    void SaveText() override;
    void Preview();
    void ChangeDescription();

protected:
    // The step stays.
    void ClearErrors() override;

private:
    void ShowErrors();

    TTestTube &m_tube; // the stepping object, with the direction
    QString m_programDir;
    TShowReport m_showReport;
    QString m_description;
    TTubeMeasurements m_measured;
    TTubeFit m_fit;
    TValueText *m_lblTube = nullptr;
    QComboBox *m_cbDirection = nullptr;
    QLabel *m_lblSlope = nullptr;
    QLabel *m_lblFitOffset = nullptr;
    QCPGraph *m_errors = nullptr;
};

} // namespace tals

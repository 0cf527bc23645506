#pragma once

#include "ui/application/window_registry.h"
#include "ui/procedures/acceptance/form_test_steps.h"

class QCPGraph;

namespace tals {

// "Проверка погрешности измерения": steps through the reference distances
// of the stepping object, records the deviations of the two test readings
// from them, draws them and saves them as TestDistances.txt and
// TestDistance.bmp in the program's folder.
class TFormTestDistances : public TFormTestSteps, public TRefreshable
{
    Q_OBJECT

public:
    TFormTestDistances(Ttals352 &model, TTestDistances &steps, TUserInput &input,
                       const QString &programDir, QWidget *parent = nullptr);

    QCPGraph *RawErrors() const { return m_raw; }
    QCPGraph *FilteredErrors() const { return m_filtered; }

public slots:
    // The five value texts.
    void Refresh() override;
    void Record() override;
    void SaveText() override;
    void SaveBitmap();

protected:
    // Goes to the first step as well.
    void ClearErrors() override;
    // The zero line spans the steps' range.
    void SetUpChart() override;

private:
    QString m_programDir;
    TValueText *m_lblIndex = nullptr;
    QCPGraph *m_zero = nullptr;
    QCPGraph *m_raw = nullptr;
    QCPGraph *m_filtered = nullptr;
};

} // namespace tals

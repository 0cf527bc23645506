#pragma once

// The window "Мастер настройки прибора": a new transducer set up in one pass,
// a step at a time with "Назад" and "Далее", each step checked before the
// next: the device found and named, all its registers read, the tank, the
// current output, the damping, the plant number and address, the write of
// what differs with every value read back, a check of the readings, and the
// parameter file with the commissioning certificate.

#include "device/commissioning.h"
#include "ui/reports/rep_commissioning.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace tals {

class TApplication;
class TEditNum;
class TMainWindow;
class TiniComboBox;
class Ttals352;

// The tank as the set-up describes it: flange, product, level and free space.
class TTankDrawing : public QWidget
{
    Q_OBJECT

public:
    explicit TTankDrawing(QWidget *parent = nullptr);
    // Hmax from the flange to the bottom, Lmax the highest level measured,
    // level the product's (negative: unknown).
    void SetTank(double hmax, double lmax, double level);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_hmax = 0;
    double m_lmax = 0;
    double m_level = -1;
};

class TFormCommissioning : public QWidget
{
    Q_OBJECT

public:
    enum TStep {
        stDevice,
        stRead,
        stTank,
        stCurrentOutput,
        stDamping,
        stIdentity,
        stWrite,
        stCheck,
        stSave,
        stCount
    };

    TFormCommissioning(TApplication &app, TMainWindow &main, QWidget *parent = nullptr);

    int Step() const { return m_step; }
    QString Problem() const; // the text of the last refused check
    const TCommissioningRecord &Record() const { return m_record; }
    TRepCommissioning &Report();

public slots:
    // "Далее": checks the step, then shows the next; false when refused.
    bool Next();
    void Back();
    // The steps' own buttons.
    void FindDevice();
    void ReadAll();
    void WriteSetup();
    void CheckReadings();
    void SaveParameters();
    // The certificate as PDF at path; false when not written.
    bool SaveCertificate(const QString &path);
    void ChooseCertificate();
    void PrintCertificate();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *BuildDevicePage();
    QWidget *BuildReadPage();
    QWidget *BuildTankPage();
    QWidget *BuildCurrentOutputPage();
    QWidget *BuildDampingPage();
    QWidget *BuildIdentityPage();
    QWidget *BuildWritePage();
    QWidget *BuildCheckPage();
    QWidget *BuildSavePage();
    void ShowStep(int step);
    void Enter(int step);
    QString CheckStep(int step);
    void Refuse(const QString &problem);
    bool Execute(quint8 code, const QString &text, int attempts = 3);
    TSetupPlan Plan() const;
    void FillPlanTable();
    void UpdateTank();

    TApplication &m_app;
    TMainWindow &m_main;
    Ttals352 &m_model;
    int m_step = stDevice;
    bool m_found = false;
    bool m_read = false;
    bool m_written = false;
    bool m_checked = false;
    QString m_parameterFile;
    TCommissioningRecord m_record;

    QLabel *m_lblStep = nullptr;
    QLabel *m_lblProblem = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_btnBack = nullptr;
    QPushButton *m_btnNext = nullptr;

    TEditNum *m_enAddress = nullptr;
    QLabel *m_lblIdentity = nullptr;
    QLabel *m_lblRead = nullptr;
    TEditNum *m_enHmax = nullptr;
    TEditNum *m_enLmax = nullptr;
    TTankDrawing *m_tank = nullptr;
    TiniComboBox *m_icbInput = nullptr;
    TiniComboBox *m_icbRange = nullptr;
    TiniComboBox *m_icbErrorValue = nullptr;
    TEditNum *m_enKKalman = nullptr;
    TEditNum *m_enSpeed = nullptr;
    TEditNum *m_enPlantNumber = nullptr;
    TEditNum *m_enNewAddress = nullptr;
    QTableWidget *m_acgPlan = nullptr;
    QLabel *m_lblWrite = nullptr;
    TEditNum *m_enExpected = nullptr;
    QSpinBox *m_sePolls = nullptr;
    QTableWidget *m_acgReadings = nullptr;
    QLabel *m_lblCheck = nullptr;
    QLabel *m_lblFile = nullptr;
    QLabel *m_lblCertificate = nullptr;
};

} // namespace tals

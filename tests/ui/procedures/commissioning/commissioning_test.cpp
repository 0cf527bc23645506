// The set-up wizard against the simulated transducer on a pseudo-terminal:
// one pass from finding the device to the certificate, each step refusing to
// go on until its check holds, only what differs written and every value read
// back, a picture of every step and the certificate as PDF.

#include "device/tals352.h"
#include "storage/parameter_file.h"
#include "tests/ui/procedures/simulated_program.h"
#include "tests/ui/report_output.h"
#include "ui/application/window_grab.h"
#include "ui/controls/edit_num.h"
#include "ui/controls/ini_combo_box.h"
#include "ui/procedures/commissioning/commissioning_windows.h"
#include "ui/procedures/commissioning/form_commissioning.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace tals {
namespace {

class CommissioningTest : public test::SimulatedProgram
{
protected:
    void RegisterWindows(TApplication &program) override
    {
        SimulatedProgram::RegisterWindows(program);
        RegisterCommissioningWindows(program);
    }
    TFormCommissioning *OpenWizard()
    {
        auto *w = Open<TFormCommissioning>("actCommissioningShow", "FormCommissioning");
        if (w)
            w->resize(760, 560);
        return w;
    }
    template <class T> T *Child(const char *name)
    {
        return wizard->findChild<T *>(QLatin1String(name));
    }
    void Click(const char *name)
    {
        auto *b = Child<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
        QApplication::processEvents();
    }
    void Type(const char *name, double value)
    {
        auto *e = Child<TEditNum>(name);
        ASSERT_NE(e, nullptr) << name;
        e->SetValue(value);
    }
    void Shot(const QString &name)
    {
        QApplication::processEvents();
        EXPECT_TRUE(SaveWindowPicture(wizard, QStringLiteral(TALS_BINARY_DIR "/screenshots/") +
                                                  name + QStringLiteral(".png")));
    }

    TFormCommissioning *wizard = nullptr;
};

TEST_F(CommissioningTest, ANewTransducerIsSetUpInOnePassWithEveryValueReadBack)
{
    // A new transducer at address 1 with its factory values; another device
    // already works at address 9.
    Start({QStringLiteral("--device"), QStringLiteral("1:4321"), QStringLiteral("--device"),
           QStringLiteral("9:999")},
          {15, 80});
    ASSERT_NE(window->Action(QStringLiteral("actCommissioningShow")), nullptr);
    EXPECT_TRUE(window->findChild<QToolBar *>()->actions().contains(
        window->Action(QStringLiteral("actCommissioningShow"))));
    wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Мастер настройки прибора"));

    // Step 1: not found yet, "Далее" refuses and says why.
    EXPECT_EQ(wizard->Step(), TFormCommissioning::stDevice);
    EXPECT_FALSE(wizard->Next());
    EXPECT_TRUE(wizard->Problem().startsWith(QStringLiteral("Прибор не найден")));
    Type("enAddress", 1);
    Click("btnFind");
    EXPECT_TRUE(Child<QLabel>("lblIdentity")->text().contains(QStringLiteral("4321")))
        << Child<QLabel>("lblIdentity")->text().toStdString();
    Shot(QStringLiteral("FormCommissioning1Device"));

    // Step 2: all registers read on arrival; the fields start from the device.
    sim->Device(0).SetHoldingSingle(1000, 20000.0f); // the device's Hmax
    ASSERT_TRUE(wizard->Next());
    EXPECT_EQ(wizard->Step(), TFormCommissioning::stRead);
    EXPECT_FALSE(Child<QLabel>("lblRead")->text().contains(QStringLiteral("не считаны")))
        << Child<QLabel>("lblRead")->text().toStdString();
    EXPECT_DOUBLE_EQ(Child<TEditNum>("enHmax")->Value(), 20000);
    Shot(QStringLiteral("FormCommissioning2Read"));

    // Step 3: the tank, Lmax above Hmax refused.
    ASSERT_TRUE(wizard->Next());
    Type("enHmax", 12000);
    Child<TEditNum>("enLmax")->SetCheckRange(false);
    Type("enLmax", 12500);
    EXPECT_FALSE(wizard->Next());
    EXPECT_TRUE(wizard->Problem().startsWith(QStringLiteral("Lmax: значение 12500 вне диапазона")))
        << wizard->Problem().toStdString();
    Type("enLmax", 11000);
    Shot(QStringLiteral("FormCommissioning3Tank"));
    ASSERT_TRUE(wizard->Next()) << wizard->Problem().toStdString();

    // Step 4: the current output.
    EXPECT_EQ(wizard->Step(), TFormCommissioning::stCurrentOutput);
    Child<TiniComboBox>("icbCurrentOutput_Input")->setCurrentIndex(1);
    Child<TiniComboBox>("icbCurrentOutput_Range")->setCurrentIndex(1);
    Shot(QStringLiteral("FormCommissioning4CurrentOutput"));
    ASSERT_TRUE(wizard->Next());

    // Step 5: damping.
    Type("enKKalman", 0.3);
    Shot(QStringLiteral("FormCommissioning5Damping"));
    ASSERT_TRUE(wizard->Next());

    // Step 6: plant number and address; an occupied target is refused.
    EXPECT_DOUBLE_EQ(Child<TEditNum>("enPlantNumber")->Value(), 4321);
    Type("enPlantNumber", 5432);
    Type("enNewAddress", 9);
    EXPECT_FALSE(wizard->Next());
    EXPECT_EQ(wizard->Problem(),
              QStringLiteral("По адресу 9 отвечает другой прибор. Выберите свободный адрес."));
    Type("enNewAddress", 7);
    Shot(QStringLiteral("FormCommissioning6Identity"));
    ASSERT_TRUE(wizard->Next()) << wizard->Problem().toStdString();

    // Step 7: only what differs is written, every value read back.
    EXPECT_EQ(wizard->Step(), TFormCommissioning::stWrite);
    EXPECT_FALSE(wizard->Next()) << "nothing written yet";
    sim->ClearRequests();
    Click("btnWrite");
    EXPECT_TRUE(Child<QLabel>("lblWrite")->text().contains(QStringLiteral("подтверждены")))
        << Child<QLabel>("lblWrite")->text().toStdString();
    EXPECT_EQ(sim->Device(0).Address(), 7);
    EXPECT_EQ(sim->Device(1).Address(), 9) << "the other device stays";
    EXPECT_EQ(Model().SystemAddress(), 7);
    EXPECT_EQ(sim->Device(0).HoldingSingle(1000), 12000.0f);
    EXPECT_EQ(sim->Device(0).HoldingSingle(1002), 11000.0f);
    EXPECT_EQ(Model().PlantNumber(), 5432);
    const std::vector<TSetupOutcome> &values = wizard->Record().Values;
    ASSERT_EQ(values.size(), 9u);
    for (const TSetupOutcome &o : values)
        EXPECT_TRUE(o.Confirmed) << o.Name.toStdString() << " " << o.Failure.toStdString();
    const auto speed = std::find_if(values.begin(), values.end(),
                                    [](const TSetupOutcome &o) { return o.Name == "Speed"; });
    ASSERT_NE(speed, values.end());
    EXPECT_FALSE(speed->Written) << "the speed did not change: not sent";
    Shot(QStringLiteral("FormCommissioning7Write"));
    ASSERT_TRUE(wizard->Next());

    // Step 8: the readings against the level the technician expects.
    sim->Device(0).SetDistance(4000); // the product 4000 mm below the flange
    Type("enExpected", 7990);
    Click("btnPoll");
    EXPECT_EQ(wizard->Record().Polls, 5);
    EXPECT_NEAR(wizard->Record().MeanLevel, 11000 - (4000 - (12000 - 11000)), 1.0);
    EXPECT_TRUE(Child<QLabel>("lblCheck")->text().contains(QStringLiteral("разница")));
    Shot(QStringLiteral("FormCommissioning8Check"));
    ASSERT_TRUE(wizard->Next());

    // Step 9: the file holds the device's values, the certificate its record.
    dialogs.answers = {TDialogButton::Yes};
    Click("btnSaveParameters");
    const QString saved = wizard->Record().ParameterFile;
    ASSERT_FALSE(saved.isEmpty()) << Child<QLabel>("lblFile")->text().toStdString();
    TProgramModes modes;
    Ttals352 file(modes);
    ReadParameterFile(file, saved);
    EXPECT_EQ(file.Hmax(), 12000);
    EXPECT_FLOAT_EQ(float(file.KKalman()), 0.3f);
    EXPECT_EQ(float(file.KrPer()), float(Model().KrPer()));
    Shot(QStringLiteral("FormCommissioning9Save"));

    const QString pdf = QStringLiteral(TALS_BINARY_DIR "/reports/TRepCommissioning.pdf");
    ASSERT_TRUE(wizard->SaveCertificate(pdf));
    const QString text =
        test::SaveFilledReport(wizard->Report(), QStringLiteral("TRepCommissioning"));
    EXPECT_TRUE(text.contains(QStringLiteral("Свидетельство о настройке"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("05432")));
    EXPECT_TRUE(text.contains(QStringLiteral("12000")));
    EXPECT_TRUE(text.contains(QStringLiteral("Настроил")));
}

} // namespace
} // namespace tals

/*
 * Builds the modal "О программе" window: centred lines of fixed text, a grid of contact captions
 * and values, and two lines computed from a version record and a build time stamp. The constructor
 * takes both values from BuildVersionRecord and BuildTimeStamp, SetBuildInfo replaces them, and
 * FillComputedLines writes them into the two labels. That fill also runs on every show. The window
 * placement is restored at construction and saved on close, and both OK and Escape close the
 * window.
 */
#include "ui/procedures/identification/form_about.h"

#include "ui/application/window_position.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tals {

namespace {

// Every fixed line goes through here, so each gets an object name and centred alignment; bold
// starts from the label's own font, so only the weight changes.
QLabel *NewLine(const QString &text, const char *name, bool bold = false)
{
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

} // namespace

// Both build values are set in the initialiser list, so FillComputedLines near the end of the body
// already has them to show.
TFormAbout::TFormAbout(QWidget *parent)
    : QWidget(parent, Qt::Window), m_version(BuildVersionRecord()), m_stamp(BuildTimeStamp())
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowModality(Qt::ApplicationModal);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NewLine(QStringLiteral("Программа настройки"), "lblPurpose1"));
    layout->addWidget(
        NewLine(QStringLiteral("преобразователей уровня радиоволновых"), "lblPurpose2"));
    layout->addWidget(NewLine(QStringLiteral("серии ТАЛС35xИ (протокол ModBus)"), "lblPurpose3"));
    layout->addSpacing(8);
    layout->addWidget(NewLine(QStringLiteral("Tals35xI-Modbus"), "lblProductName", true));
    m_lblVersion = NewLine(QString(), "lblVersion");
    layout->addWidget(m_lblVersion);
    m_lblDate = NewLine(QString(), "lblDate");
    layout->addWidget(m_lblDate);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addSpacing(6);
    layout->addWidget(line);

    layout->addWidget(NewLine(QStringLiteral("Разработчики проекта tals35xi"), "lblMaker", true));
    layout->addWidget(NewLine(QStringLiteral("Обозначение программы: tals35xi"), "lblDesignation"));
    auto *contacts = new QGridLayout;
    // The project answers by e-mail; it keeps no telephone or fax.
    const char *const rows[][3] = {
        {"Тел.:", "нет, вопросы по e-mail", "lblPhone"},
        {"Факс:", "нет", "lblFax"},
        {"E-mail:", "maintainers@tals35xi.org", "lblEmail"},
        {"Интернет:", "https://tals35xi.org", "lblSite"},
    };
    // r is advanced only after the value is placed, so each caption and its value share a row:
    // four entries fill rows 0 to 3.
    int r = 0;
    for (const auto &row : rows) {
        contacts->addWidget(new QLabel(QString::fromUtf8(row[0])), r, 0, Qt::AlignRight);
        auto *value = new QLabel(QString::fromUtf8(row[1]));
        value->setObjectName(QLatin1String(row[2]));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        contacts->addWidget(value, r++, 1);
    }
    // Only the value column stretches, so extra width goes to the values while the captions stay
    // right-aligned beside them.
    contacts->setColumnStretch(1, 1);
    layout->addLayout(contacts);
    layout->addWidget(NewLine(QStringLiteral("Руководство пользователя: F1"), "lblGuide"));

    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("bbtnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    layout->addSpacing(6);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // m_lblVersion and m_lblDate are created above, and they must exist before this call because
    // FillComputedLines dereferences them.
    FillComputedLines();
    // The default size is set first, so the restore call comes after it and can replace it.
    resize(380, 360);
    RestoreWindowPlacement(*this);
}

void TFormAbout::SetBuildInfo(const TVersionRecord &version, const QDateTime &stamp)
{
    m_version = version;
    m_stamp = stamp;
    FillComputedLines();
}

void TFormAbout::FillComputedLines()
{
    m_lblVersion->setText(QStringLiteral("Версия: ") + VersionText(m_version));
    m_lblDate->setText(QStringLiteral("От :") + BuildDateText(m_stamp));
}

void TFormAbout::showEvent(QShowEvent *event)
{
    // The labels are refilled before the base show runs, so values given through SetBuildInfo are
    // shown.
    FillComputedLines();
    QWidget::showEvent(event);
}

void TFormAbout::closeEvent(QCloseEvent *event)
{
    SaveWindowPlacement(*this);
    QWidget::closeEvent(event);
}

} // namespace tals

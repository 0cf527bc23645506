/*
 * Builds a non-modal dialog that deletes itself on close. Its four check boxes, each beside a
 * painted disc, write straight into the shared TPollSelection: values and test distances by
 * command code, the current output through its own setter. "Select all" sets the other boxes,
 * which then update the selection through their own connections. ShowCommandSelection keeps one
 * window per guarded pointer and brings it forward. On every show the full-access rows are shown
 * or hidden from TProgramModes, and closing emits Closing before the window deletes itself.
 */
#include "ui/dialogs/form_select_cmd.h"

#include "device/program_modes.h"
#include "ui/application/user_guide.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace tals {

namespace {

// The small picture beside a check box: a coloured disc with a letter.
QPixmap Picture(const QColor &colour, const QString &letter)
{
    // A transparent 16 by 16 pixmap, so only the disc shows; the darker outline and the white bold
    // 10-pixel letter are centred over the whole square.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(150));
    painter.drawEllipse(1, 1, 14, 14);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return pixmap;
}

} // namespace

// Keeps references to selection and modes, so both must outlive the dialog.
TFormSelectCMD::TFormSelectCMD(TPollSelection &selection, const TProgramModes &modes,
                               QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_selection(selection), m_modes(modes)
{
    setObjectName(QStringLiteral("FormSelectCMD"));
    SetHelpChapter(this, QStringLiteral("30-main-window"));
    setWindowTitle(QStringLiteral("Команды ТАЛС35xИ"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    // One row per check box: where to store the created widgets, their object names, the caption,
    // and the disc's colour and letter.
    struct TRow
    {
        QCheckBox **box;
        QLabel **picture;
        const char *name;
        const char *pictureName;
        const char *caption;
        QColor colour;
        const char *letter;
    };
    const TRow rows[] = {
        {&chbReadValues, &imgReadValues, "chbReadValues", "imgReadValues",
         "Общие пользовательские регистры", QColor(0, 120, 215), "П"},
        {&chbReadTestDistances, &imgReadTestDistances, "chbReadTestDistances",
         "imgReadTestDistances", "Тестовые расстояния", QColor(0, 150, 70), "Т"},
        {&chbCurrentOutput, &imgCurrentOutput, "chbCurrentOutput", "imgCurrentOutput",
         "Токовый выход", QColor(200, 110, 0), "I"},
        {&chbSelectAll, &imgSelectAll, "chbSelectAll", "imgSelectAll", "Выделить все",
         QColor(110, 110, 110), "В"},
    };
    int top = 5;
    // A running maximum of at least 217, grown to each caption's width in turn. Boxes placed
    // before a wider one are widened by the loop after this one.
    int widest = 217;
    for (const TRow &row : rows) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QLatin1String(row.pictureName));
        picture->setPixmap(Picture(row.colour, QString::fromUtf8(row.letter)));
        picture->setGeometry(6, top + 2, 16, 16);
        auto *box = new QCheckBox(QString::fromUtf8(row.caption), this);
        box->setObjectName(QLatin1String(row.name));
        // As wide as its caption needs in the font in use.
        box->ensurePolished();
        widest = std::max(widest, box->sizeHint().width());
        box->setGeometry(28, top, widest, 20);
        *row.box = box;
        *row.picture = picture;
        // Rows are 24 pixels apart from y 5: 5, 29, 53 and 77.
        top += 24;
    }
    chbSelectAll->setToolTip(QStringLiteral("Выделить все команды"));
    for (QCheckBox *box : {chbReadValues, chbReadTestDistances, chbCurrentOutput, chbSelectAll})
        box->resize(widest, box->height());
    // Covers the 28-pixel left margin, the widest box and 5 pixels, with at least 250: widest 217
    // gives 250, widest 240 gives 273.
    setFixedSize(std::max(250, 28 + widest + 5), 105);

    connect(chbReadValues, &QCheckBox::toggled, this,
            [this](bool on) { m_selection.SetPolled(kReadReadingsCode, on); });
    connect(chbReadTestDistances, &QCheckBox::toggled, this,
            [this](bool on) { m_selection.SetPolled(kReadTestDistancesCode, on); });
    connect(chbCurrentOutput, &QCheckBox::toggled, this,
            [this](bool on) { m_selection.SetCurrentMeterPolled(on); });
    connect(chbSelectAll, &QCheckBox::toggled, this, &TFormSelectCMD::SelectAll);

    // Set after the connections so that the toggled handler records the values command in the
    // selection; the other boxes start unchecked without touching it.
    chbReadValues->setChecked(true);
    Refresh();
}

TFormSelectCMD *TFormSelectCMD::ShowCommandSelection(QPointer<TFormSelectCMD> &window,
                                                     TPollSelection &selection,
                                                     const TProgramModes &modes, QWidget *parent)
{
    // A closed window has deleted itself, so the guarded pointer is null and a new dialog is
    // built.
    if (!window)
        window = new TFormSelectCMD(selection, modes, parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void TFormSelectCMD::Refresh()
{
    // Only visibility changes; hidden boxes keep their checked state and what they set in the
    // selection.
    const bool full = m_modes.FullAccessMode;
    for (QWidget *w :
         {static_cast<QWidget *>(chbReadTestDistances),
          static_cast<QWidget *>(imgReadTestDistances), static_cast<QWidget *>(chbCurrentOutput),
          static_cast<QWidget *>(imgCurrentOutput)})
        w->setVisible(full);
}

// Unchecking "Select all" unchecks every row; without full access the current output is left
// unchecked even when checked is true.
void TFormSelectCMD::SelectAll(bool checked)
{
    chbReadValues->setChecked(checked);
    chbReadTestDistances->setChecked(checked);
    chbCurrentOutput->setChecked(m_modes.FullAccessMode && checked);
}

void TFormSelectCMD::reject()
{
    // Escape is routed through close(), so closeEvent emits Closing and WA_DeleteOnClose deletes
    // the dialog, instead of QDialog's reject merely hiding it.
    close();
}

void TFormSelectCMD::showEvent(QShowEvent *event)
{
    // Runs before the window appears, so the rows match the current access mode.
    Refresh();
    QDialog::showEvent(event);
}

void TFormSelectCMD::closeEvent(QCloseEvent *event)
{
    // Emitted before deletion, so receivers can still drop their references to this window.
    emit Closing(this);
    // Not the dialog's own handling, which would route the close through reject().
    event->accept();
}

} // namespace tals

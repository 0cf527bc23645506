/*
 * The parameters window of the device: tabbed pages built from the ParameterPages() descriptions,
 * with one binding per register control. Refresh copies the model into every control under the
 * m_updating flag, and Apply writes back only the controls the operator changed, in
 * ParameterApplyOrder. The page buttons run space-separated action names through the main window,
 * and two of them start and finish a calibration by reading or writing the device's registers. The
 * window widens to fit its tab row and stacks its button rows when narrow. Closing with computed
 * but unwritten calibration coefficients asks first, and puts the earlier coefficients back.
 */
#include "ui/parameters/form_tals_par.h"

#include "device/fft_calibration.h"
#include "device/program_modes.h"
#include "device/tals352.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "ui/application/application.h"
#include "ui/application/main_services.h"
#include "ui/application/main_window.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/edit_num.h"
#include "ui/controls/ini_combo_box.h"
#include "ui/controls/param_str.h"
#include "ui/parameters/calibration_groups.h"
#include "ui/parameters/tals_par_pages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tals {

namespace {

// The window's size by design, its least size (the pages scroll below it),
// and room beside the tab row for the frame of the pages.
constexpr int kDesignWidth = 650;
constexpr int kDesignHeight = 700;
constexpr int kMinimumWidth = 480;
constexpr int kMinimumHeight = 450;
constexpr int kTabRowSlack = 8;

// The fixed width of number fields and the least width of value texts; kListWidth is the least
// width of lists, which ReloadLists raises to fit their longest item.
constexpr int kEditWidth = 120;
constexpr int kListWidth = 200;

QString WindowCaption()
{
    return QStringLiteral("Параметры ТАЛС35xИ");
}

// The register's name from the property table, read as Latin-1. It serves as a control's object
// name and as the key that loads a list's items.
QString PropertyName(TProp p)
{
    return QString::fromLatin1(PropertyInfo(p).Name);
}

// The caption of a control: its own, or the register table's.
QString ControlCaption(const TParControl &c)
{
    // An explicit label wins. Otherwise the register's caption is used, and without one the bare
    // register name, so a control with neither shows something like its property name.
    if (c.Label)
        return QString::fromUtf8(c.Label);
    const char *caption = PropertyInfo(c.Property).Caption;
    return caption ? QString::fromUtf8(caption) : PropertyName(c.Property);
}

// The object name of a value text that has no explicit name, and of the second text of a pair.
QString TextName(TProp p)
{
    return QStringLiteral("lbl") + PropertyName(p);
}

// A sunken, right-aligned panel whose text can be selected and copied but not edited.
QLabel *ValueText(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(kEditWidth);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *CaptionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Only long captions wrap: a wrapped label may take more height than it needs.
    label->setWordWrap(text.size() > 48);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// The next enumerator of TProp. A TextPair control shows its own property and this following one
// beside it.
TProp NextProperty(TProp p)
{
    return static_cast<TProp>(static_cast<int>(p) + 1);
}

} // namespace

// The order matters: pages and bindings first, then the measured button width, then the lists
// loaded before Refresh. Refresh sets a list's index only when it is below the item count, so an
// unloaded list would show no selection.
TFormTalsPar::TFormTalsPar(Ttals352 &model, const TProgramModes &modes, TMainWindow &main,
                           TUserInput &input, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(model), m_modes(modes), m_main(main), m_input(input)
{
    setObjectName(QStringLiteral("FormTalsPar"));
    SetHelpChapter(this, QStringLiteral("30-main-window"));
    setWindowTitle(WindowCaption());
    // Closing destroys the window, so every open builds it and its bindings anew.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDesignWidth, kDesignHeight);

    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcPages"));
    // The window grows to its tab row where the screen has room (FitTabs);
    // a row wider than the screen scrolls with arrows.
    m_pages->setUsesScrollButtons(true);
    m_pages->tabBar()->setElideMode(Qt::ElideNone);
    layout->addWidget(m_pages, 1);
    for (const TParPage &page : ParameterPages())
        m_pages->addTab(BuildPage(page), QString::fromUtf8(page.Caption));

    auto *bottom = new QHBoxLayout;
    auto *defaults = new QPushButton(QStringLiteral("Установить типовые значения"));
    defaults->setObjectName(QStringLiteral("btnSetDefaults"));
    connect(defaults, &QPushButton::clicked, this, &TFormTalsPar::SetTypicalValues);
    bottom->addStretch(1);
    bottom->addWidget(defaults);
    layout->addLayout(bottom);

    // Pages marked Never are hidden at once. Refresh later computes every tab's visibility from
    // its Shown rule and the access mode.
    const auto pages = ParameterPages();
    for (int i = 0; i < int(pages.size()); ++i)
        if (pages[std::size_t(i)].Shown == TParPageShown::Never)
            m_pages->setTabVisible(i, false);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The least width with the page buttons side by side.
    ensurePolished();
    m_buttonsSideBySide = layout->minimumSize().width();

    // Placement is restored after the design size, so a saved size overrides kDesignWidth and
    // kDesignHeight.
    RestoreWindowPlacement(*this);
    ReloadLists();
    Refresh();
}

TFormTalsPar::~TFormTalsPar() = default;

QSize TFormTalsPar::minimumSizeHint() const
{
    // The pages scroll and the tab row has arrows: only the buttons set a
    // least width, and they go one under another in a narrow window.
    return QSize(kMinimumWidth, kMinimumHeight);
}

void TFormTalsPar::resizeEvent(QResizeEvent *event)
{
    // For example, with m_buttonsSideBySide at 560 a window 500 wide stacks every page's buttons
    // vertically, and one 600 wide lays them in a row.
    const QBoxLayout::Direction direction =
        width() >= m_buttonsSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    for (QBoxLayout *row : std::as_const(m_buttonRows))
        row->setDirection(direction);
    QWidget::resizeEvent(event);
}

// ---- building ----

QWidget *TFormTalsPar::BuildPage(const TParPage &page)
{
    // The groups sit in a scroll area. The page's buttons are added below it, outside the scroll,
    // so they stay visible.
    auto *sheet = new QWidget;
    sheet->setObjectName(QLatin1String(page.ObjectName));
    auto *layout = new QVBoxLayout(sheet);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (const TParGroup &group : page.Groups) {
        QGroupBox *box = BuildGroup(group);
        AddCalibrationPanel(box, group);
        column->addWidget(box);
    }
    const QString name = QLatin1String(page.ObjectName);
    // The bad-zone page gives its table part stretch 1 to take the spare height. Every other page
    // ends with a stretch that keeps its groups at the top.
    if (name == QLatin1String("tsBadZones"))
        column->addWidget(BuildBadZonePart(), 1);
    else if (name == QLatin1String("tsPlantParameters"))
        column->addWidget(new QLabel(QStringLiteral("Заводские параметры прибора")));
    if (name != QLatin1String("tsBadZones"))
        column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A window narrowed to share a small screen scrolls a page rather than clip it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    if (!page.Buttons.empty()) {
        // Side by side, or one under another in a narrow window.
        auto *buttons = new QBoxLayout(QBoxLayout::LeftToRight);
        // Every page's row is kept so resizeEvent can switch its direction.
        m_buttonRows << buttons;
        for (const TParButton &b : page.Buttons) {
            auto *button = new QPushButton(QString::fromUtf8(b.Caption));
            button->setObjectName(QLatin1String(b.ObjectName));
            button->setToolTip(QString::fromUtf8(b.Hint ? b.Hint : b.Caption));
            const QString actions = QString::fromLatin1(b.Actions);
            const QString buttonName = QLatin1String(b.ObjectName);
            // Two buttons are bound by object name to the calibration start and finish. Any other
            // button runs its space-separated action list, captured by value.
            if (buttonName == QLatin1String("bbtnReadCalibrParam"))
                connect(button, &QPushButton::clicked, this, &TFormTalsPar::StartCalibration);
            else if (buttonName == QLatin1String("bbtnWriteCalibrParam"))
                connect(button, &QPushButton::clicked, this, &TFormTalsPar::FinishCalibration);
            else
                connect(button, &QPushButton::clicked, this,
                        [this, actions] { RunActions(actions); });
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);
    }
    return sheet;
}

QGroupBox *TFormTalsPar::BuildGroup(const TParGroup &group)
{
    auto *box = new QGroupBox(QString::fromUtf8(group.Caption));
    box->setObjectName(QLatin1String(group.ObjectName));
    // A three-column grid: the caption in column 0 takes the spare width, and values go in columns
    // 1 and 2. The Maximum vertical policy keeps a group no taller than its contents.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(0, 1);
    int row = 0;
    // A group with column titles gets a header row 0, and its controls start at row 1.
    if (group.FirstColumn) {
        AddPairHeader(grid, group);
        row = 1;
    }
    for (const TParControl &control : group.Controls)
        AddControl(grid, row++, control);
    return box;
}

void TFormTalsPar::AddPairHeader(QGridLayout *grid, const TParGroup &group)
{
    // Column 1 takes FirstColumn and column 2 takes SecondColumn, matching the two values of
    // TextPair rows.
    for (int column = 1; column <= 2; ++column) {
        auto *title =
            new QLabel(QString::fromUtf8(column == 1 ? group.FirstColumn : group.SecondColumn));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        grid->addWidget(title, 0, column);
    }
}

void TFormTalsPar::AddControl(QGridLayout *grid, int row, const TParControl &control)
{
    // The lambdas below keep this element's address, so it must not move for as long as the window
    // lives.
    TBinding &b = m_bindings.emplace_back();
    b.Spec = &control;
    TBinding *binding = &b;
    const QString caption = ControlCaption(control);
    const QString name =
        control.ObjectName ? QString::fromLatin1(control.ObjectName) : TextName(control.Property);

    switch (control.Kind) {
    case TParControlKind::Edit:
    case TParControlKind::ReadOnlyEdit: {
        b.Label = CaptionLabel(caption);
        auto *edit = new TEditNum;
        edit->setObjectName(name);
        edit->SetFormat(ffFixed);
        edit->SetDigits(control.Decimals);
        // The kModelLimits sentinel leaves the range to RefreshModelLimits, which reads it from
        // the model at each refresh.
        if (control.Minimum != kModelLimits)
            edit->SetRange(control.Minimum, control.Maximum);
        edit->setFixedWidth(kEditWidth);
        edit->setAlignment(Qt::AlignRight);
        if (name == QLatin1String("enSystemAddress"))
            edit->setToolTip(QStringLiteral(
                "Адрес, по которому программа обращается к прибору.\nНовый адрес в прибор "
                "записывает команда \"Записать системный адрес\"."));
        // Read-only fields are not connected and so never reach Apply. IsChanged also skips them.
        if (control.Kind == TParControlKind::ReadOnlyEdit)
            edit->setReadOnly(true);
        else
            connect(edit, &TEditNum::FinishEdit, this, [this, binding] { OnFinishEdit(binding); });
        b.Edit = edit;
        grid->addWidget(b.Label, row, 0);
        grid->addWidget(edit, row, 1, 1, 2, Qt::AlignRight);
        break;
    }
    case TParControlKind::List: {
        auto *list = new TiniComboBox;
        list->setObjectName(name);
        list->setMinimumWidth(kListWidth);
        // A choice is applied as soon as it changes. During a refresh m_updating is set, so the
        // index set by RefreshBinding is not written back.
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_updating)
                Apply();
        });
        b.List = list;
        // A list without a caption spans all three columns.
        if (caption.isEmpty()) {
            grid->addWidget(list, row, 0, 1, 3);
        } else {
            b.Label = CaptionLabel(caption);
            grid->addWidget(b.Label, row, 0);
            grid->addWidget(list, row, 1, 1, 2);
        }
        break;
    }
    case TParControlKind::Check: {
        auto *check = new QCheckBox(caption);
        check->setObjectName(name);
        // A check writes its register directly on click, outside Apply's order.
        connect(check, &QCheckBox::clicked, this, [this, binding] { OnCheckClicked(binding); });
        b.Check = check;
        grid->addWidget(check, row, 0, 1, 3);
        break;
    }
    case TParControlKind::Text:
    case TParControlKind::TextNumber:
    case TParControlKind::TextPair:
        b.Label = CaptionLabel(caption);
        b.Text = ValueText(name);
        grid->addWidget(b.Label, row, 0);
        grid->addWidget(b.Text, row, 1);
        // The second value lands in column 2 and is named after the next property.
        if (control.Kind == TParControlKind::TextPair) {
            b.Second = ValueText(TextName(NextProperty(control.Property)));
            grid->addWidget(b.Second, row, 2);
        }
        break;
    }
    // The binding stays in m_bindings and is still refreshed, only not shown.
    if (control.Hidden) {
        if (b.Label)
            b.Label->hide();
        for (QWidget *w : {static_cast<QWidget *>(b.Edit), static_cast<QWidget *>(b.List),
                           static_cast<QWidget *>(b.Check)})
            if (w)
                w->hide();
    }
}

QWidget *TFormTalsPar::BuildBadZonePart()
{
    auto *part = new QWidget;
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);

    // The count's write button sits beside its field.
    if (TBinding *count = Binding(TProp::CountBadZones)) {
        auto *write = new QToolButton;
        write->setObjectName(QStringLiteral("sbCountBadZonesWrite"));
        write->setText(QStringLiteral("Записать"));
        write->setToolTip(QStringLiteral("Записать в прибор"));
        connect(write, &QToolButton::clicked, this,
                [this] { RunActions(QStringLiteral("actCountBadZonesWrite")); });
        if (auto *grid = qobject_cast<QGridLayout *>(count->Edit->parentWidget()->layout())) {
            grid->removeWidget(count->Edit);
            grid->addWidget(count->Edit, 0, 1);
            grid->addWidget(write, 0, 2);
        }
    }

    // Starts with one row. ShowBadZones sets the rows to the zone count, never fewer than one.
    m_asgBadZones = new QTableWidget(1, 5);
    m_asgBadZones->setObjectName(QStringLiteral("asgBadZones"));
    m_asgBadZones->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Ближняя граница, мм"),
         QStringLiteral("Дальняя граница, мм"), QStringLiteral("Скорость налива, мм/с"),
         QStringLiteral("Скорость слива, мм/с")});
    m_asgBadZones->verticalHeader()->hide();
    m_asgBadZones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_asgBadZones->setSelectionMode(QAbstractItemView::SingleSelection);
    // Columns as wide as their titles; the last one takes the rest.
    m_asgBadZones->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_asgBadZones->horizontalHeader()->setStretchLastSection(true);
    // A slightly smaller font keeps the five titles within the minimum width.
    QFont headerFont = m_asgBadZones->horizontalHeader()->font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 0.9);
    m_asgBadZones->horizontalHeader()->setFont(headerFont);
    m_asgBadZones->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_asgBadZones->horizontalHeader()->setMinimumSectionSize(30);
    // Room for about seven rows of 26 pixels.
    m_asgBadZones->setMinimumHeight(7 * 26);
    // Rows are 0-based and zones 1-based: row 0 selects zone 1. A negative row means no current
    // cell and is ignored.
    connect(m_asgBadZones, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0)
            return;
        m_selectedZone = row + 1;
        m_lblBadZone->setText(QStringLiteral("Информация о плохой зоне %1").arg(m_selectedZone));
    });
    connect(m_asgBadZones, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { EditBadZone(row + 1); });
    layout->addWidget(m_asgBadZones, 1);

    auto *zoneRow = new QHBoxLayout;
    m_lblBadZone = new QLabel;
    m_lblBadZone->setObjectName(QStringLiteral("lblBadZone"));
    m_sbBadZoneChange = new QToolButton;
    m_sbBadZoneChange->setObjectName(QStringLiteral("sbBadZoneChange"));
    m_sbBadZoneChange->setText(QStringLiteral("Изменить"));
    m_sbBadZoneChange->setToolTip(QStringLiteral("Изменить параметры выделенной зоны"));
    // Edits the zone last selected. EditBadZone ignores numbers outside 1..kBadZoneCount.
    connect(m_sbBadZoneChange, &QToolButton::clicked, this,
            [this] { EditBadZone(m_selectedZone); });
    m_sbBadZonesWrite = new QToolButton;
    m_sbBadZonesWrite->setObjectName(QStringLiteral("sbBadZonesWrite"));
    m_sbBadZonesWrite->setText(QStringLiteral("Записать"));
    m_sbBadZonesWrite->setToolTip(QStringLiteral("Записать в прибор"));
    connect(m_sbBadZonesWrite, &QToolButton::clicked, this,
            [this] { RunActions(QStringLiteral("actBadZonesWrite")); });
    zoneRow->addWidget(m_lblBadZone, 1);
    zoneRow->addWidget(m_sbBadZoneChange);
    zoneRow->addWidget(m_sbBadZonesWrite);
    layout->addLayout(zoneRow);
    return part;
}

// Only the gbFft and gbMmp groups get a panel, placed in a new last row of the group's grid
// spanning every column. The MMP panel's ModelChanged reruns Refresh, so the register fields show
// the new coefficients.
void TFormTalsPar::AddCalibrationPanel(QGroupBox *box, const TParGroup &group)
{
    // The procedures of the page "Калибровка" sit in their groups below the
    // register fields.
    const QString name = QLatin1String(group.ObjectName);
    if (name != QLatin1String("gbFft") && name != QLatin1String("gbMmp"))
        return;
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    QWidget *panel = nullptr;
    if (name == QLatin1String("gbFft")) {
        panel = m_fftPanel = new TCalibrFftPanel(m_model, m_main);
    } else {
        panel = m_mmpPanel = new TCalibrMmpPanel(m_model, m_main);
        connect(m_mmpPanel, &TCalibrMmpPanel::ModelChanged, this, &TFormTalsPar::Refresh);
    }
    if (grid)
        grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
    else
        box->layout()->addWidget(panel);
}

// A linear search. The first binding of the property wins, and nullptr means no control shows it.
TFormTalsPar::TBinding *TFormTalsPar::Binding(TProp property)
{
    for (TBinding &b : m_bindings)
        if (b.Spec->Property == property)
            return &b;
    return nullptr;
}

// ---- model to window ----

void TFormTalsPar::Refresh()
{
    // Set for the whole refresh so the signals of lists and fields changed here do not run Apply.
    m_updating = true;
    setWindowTitle(WindowCaption());
    const auto pages = ParameterPages();
    for (int i = 0; i < int(pages.size()); ++i) {
        const TParPageShown shown = pages[std::size_t(i)].Shown;
        // Always pages are shown; FullAccess pages only in full-access mode; Never pages are never
        // shown.
        const bool visible = shown == TParPageShown::Always ||
                             (shown == TParPageShown::FullAccess && m_modes.FullAccessMode);
        if (m_pages->isTabVisible(i) != visible)
            m_pages->setTabVisible(i, visible);
    }
    // After the visibility pass, because the tab row's width depends on which tabs are shown.
    FitTabs();
    // Ranges and captions come before the values, so the range check in RefreshBinding uses the
    // current limits.
    RefreshModelLimits();
    for (TBinding &b : m_bindings)
        RefreshBinding(b);
    RebuildBadZones();
    // The calibration grids repaint (their bold rows follow the free space)
    // and the capture buttons show the reading.
    if (m_fftPanel)
        m_fftPanel->Refresh();
    if (m_mmpPanel)
        m_mmpPanel->Refresh();
    m_updating = false;
}

// The tab bar's preferred width, plus the layout's side margins and 2 × 8 of slack. For example,
// 600 with margins of 9 and 9 gives 634.
int TFormTalsPar::TabRowWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    // The whole row, whether or not its arrows show.
    return m_pages->tabBar()->sizeHint().width() + margins.left() + margins.right() +
           2 * kTabRowSlack;
}

QSize TFormTalsPar::sizeHint() const
{
    // The design width, or the tab row where that is wider. The height is always the design
    // height.
    return QSize(std::max(kDesignWidth, TabRowWidth()), kDesignHeight);
}

void TFormTalsPar::FitTabs()
{
    // Every tab shown in full where the screen has room: the window grows to
    // its tab row, no further than the screen, when the row changes (a mode
    // switch); a width given since then stays.
    int wanted = TabRowWidth();
    // Only a changed tab row resizes the window, so a width the operator has set since then is
    // kept.
    if (wanted == m_fittedTabRow)
        return;
    m_fittedTabRow = wanted;
    const QScreen *s = screen();
    if (s)
        wanted = std::min(wanted, s->availableGeometry().width() -
                                      std::max(frameGeometry().width() - width(), 0));
    if (width() >= wanted)
        return;
    // Never narrower than the minimum width.
    resize(std::max(wanted, minimumWidth()), height());
    // Grown at the right edge of the screen: it moves left to stay on it.
    if (s && isVisible()) {
        const QRect area = s->availableGeometry();
        // For example, a frame right edge at 1300 on an area ending at 1279 moves the window 21
        // pixels left, but not past the area's left edge.
        const int overflow = frameGeometry().right() - area.right();
        if (overflow > 0)
            move(std::max(area.left(), x() - overflow), y());
    }
}

// Only fields marked kModelLimits take their range from the model. Their caption is the register
// caption used as a printf format with the minimum and then the maximum. The step count instead
// has a caption chosen by the high-frequency mode.
void TFormTalsPar::RefreshModelLimits()
{
    for (TBinding &b : m_bindings) {
        if (!b.Edit || b.Spec->Minimum != kModelLimits)
            continue;
        const TProp p = b.Spec->Property;
        const double minimum = m_model.PropertyMin(p);
        const double maximum = m_model.PropertyMax(p);
        b.Edit->SetRange(minimum, maximum);
        if (!b.Label)
            continue;
        if (p == TProp::CountSteps)
            b.Label->setText(QString::fromUtf8(CountStepsCaption(m_modes.HighFrequencyMode)));
        else
            b.Label->setText(QString::asprintf(PropertyInfo(p).Caption, minimum, maximum));
    }
}

// Shows the model's value and records it in ShownText, ShownIndex or ShownChecked, which IsChanged
// later compares against.
void TFormTalsPar::RefreshBinding(TBinding &b)
{
    const TProp p = b.Spec->Property;
    const TVariant value = m_model.Property(p);
    if (b.Edit) {
        // A field the operator is typing into keeps the typed text, and so
        // does one refused for its range until he corrects it.
        if (b.Shown && b.Edit->isModified() && (b.Edit->hasFocus() || b.Edit->OutOfRange()))
            return;
        b.Edit->SetValue(value.ToDouble());
        b.ShownText = b.Edit->text();
    } else if (b.List) {
        const double v = value.ToDouble();
        // A value outside the list clears the selection. For example, 3 in a three-item list gives
        // index -1.
        b.List->setCurrentIndex(v >= 0 && v < b.List->count() ? int(v) : -1);
        b.ShownIndex = b.List->currentIndex();
    } else if (b.Check) {
        b.Check->setChecked(value.ToDouble() != 0);
        b.ShownChecked = b.Check->isChecked();
    } else if (b.Text) {
        if (b.Spec->Kind == TParControlKind::TextNumber)
            b.Text->setText(FloatToStrF(value.ToDouble(), ffNumber, 15, 3));
        else
            b.Text->setText(value.ToString());
        if (b.Second)
            b.Second->setText(m_model.Property(NextProperty(p)).ToString());
    }
    // From now on IsChanged compares the control against what was shown.
    b.Shown = true;
}

void TFormTalsPar::RebuildBadZones()
{
    ShowBadZones(m_model.CountBadZones());
}

// The previous m_updating is restored, not cleared, so a call made inside Refresh leaves that flag
// set.
void TFormTalsPar::ShowBadZones(int count)
{
    if (!m_asgBadZones)
        return;
    const bool wasUpdating = m_updating;
    m_updating = true;
    try {
        // With count 0 there is still one row. The table is hidden, and so are the title and both
        // buttons. A count above kBadZoneCount also hides the table but keeps the title and
        // buttons.
        m_asgBadZones->setRowCount(std::max(1, count));
        const bool inRange = count >= 1 && count <= kBadZoneCount;
        m_asgBadZones->setVisible(inRange);
        if (inRange) {
            for (int zone = 1; zone <= count; ++zone) {
                TBadZone &z = m_model.BadZone(zone);
                const QString texts[] = {
                    QString::number(zone), z.NearBound.FormatValue(false, false),
                    z.FarBound.FormatValue(false, false), z.FillSpeed.FormatValue(false, false),
                    z.DrainSpeed.FormatValue(false, false)};
                for (int column = 0; column < 5; ++column) {
                    auto *item = new QTableWidgetItem(texts[column]);
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    m_asgBadZones->setItem(zone - 1, column, item);
                }
            }
            // Each rebuild selects zone 1 again.
            m_selectedZone = 1;
            m_asgBadZones->setCurrentCell(0, 0);
            m_lblBadZone->setText(QStringLiteral("Информация о плохой зоне %1").arg(1));
        }
        const bool withTitle = count != 0;
        m_lblBadZone->setVisible(withTitle);
        m_sbBadZoneChange->setVisible(withTitle);
        m_sbBadZonesWrite->setVisible(withTitle);
    } catch (...) {
        // The page keeps what it had.
    }
    m_updating = wasUpdating;
}

// ---- window to model ----

bool TFormTalsPar::IsChanged(const TBinding &b) const
{
    if (!b.Shown)
        return false;
    if (b.Edit)
        return !b.Edit->isReadOnly() && b.Edit->text() != b.ShownText;
    if (b.List)
        return b.List->currentIndex() != b.ShownIndex;
    if (b.Check)
        return b.Check->isChecked() != b.ShownChecked;
    return false;
}

// A list gives its index and a check gives 1 or 0. A value text gives 0, but IsChanged never
// passes one through.
double TFormTalsPar::ControlValue(const TBinding &b) const
{
    if (b.Edit)
        return b.Edit->Value();
    if (b.List)
        return b.List->currentIndex();
    if (b.Check)
        return b.Check->isChecked() ? 1 : 0;
    return 0;
}

void TFormTalsPar::Apply()
{
    if (m_updating)
        return;
    // Only what the operator changed goes into the model: a control that
    // still shows the refreshed value would otherwise write back its rounded
    // or clamped picture of the register, or a value older than the model's.
    for (const TProp p : ParameterApplyOrder()) {
        // Properties without a control are skipped. After a write the shown state is updated, so a
        // second Apply does not write the same value again.
        TBinding *b = Binding(p);
        if (!b || !IsChanged(*b))
            continue;
        m_model.SetPropertyFromDouble(p, ControlValue(*b));
        if (b->Edit)
            b->ShownText = b->Edit->text();
        else if (b->List)
            b->ShownIndex = b->List->currentIndex();
        else if (b->Check)
            b->ShownChecked = b->Check->isChecked();
    }
    // Follow-ups only after a field edit. The count's edit rebuilds the zone table, and the PPM
    // number's text is taken from the model's value.
    if (!m_lastFinished)
        return;
    if (m_lastFinished->objectName() == QLatin1String("enCountBadZones"))
        RebuildBadZones();
    else if (m_lastFinished->objectName() == QLatin1String("enPPMNumber"))
        m_model.PPMNumberText = QString::number(m_model.PPMNumber());
}

void TFormTalsPar::OnFinishEdit(TBinding *b)
{
    if (m_updating)
        return;
    // Set only for the duration of Apply. List changes call Apply with it null and run no
    // follow-up.
    m_lastFinished = b->Edit;
    Apply();
    m_lastFinished = nullptr;
}

void TFormTalsPar::OnCheckClicked(TBinding *b)
{
    if (m_updating)
        return;
    m_model.SetPropertyFromDouble(b->Spec->Property, b->Check->isChecked() ? 1 : 0);
    b->ShownChecked = b->Check->isChecked();
}

// ---- commands ----

void TFormTalsPar::RunActions(const QString &actions)
{
    for (const QString &action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        m_main.ExecuteAction(action);
}

bool TFormTalsPar::RunActionsChecked(const QString &actions)
{
    // Each command reports its own failure; the rest are not sent after one.
    for (const QString &action : actions.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Stops at the first action that fails or after which the link state is anything but 1.
        // The rest are not run and false is returned.
        if (!m_main.ExecuteAction(action) || m_model.LinkState().Value().ToInteger() != 1)
            return false;
    }
    return true;
}

namespace {

const char *const kCalibrationReads =
    "actReadCommonServiceRegisters actReadServiceRegisters2 actReadFunctionalRegisters";
const char *const kCalibrationWrites = "actWriteCommonServiceRegisters actWriteServiceRegisters2 "
                                       "actWriteFunctionalRegisters actCalibrModeWrite";

// General format with nine significant digits, for the coefficients in the report.
QString CoefficientText(double value)
{
    return FloatToStrF(value, ffGeneral, 9, 0);
}

} // namespace

void TFormTalsPar::StartCalibration()
{
    // Asks only when a point of either table is captured or coefficients are pending. The default
    // answer is No, and anything but Yes keeps the current state.
    const bool captured = AnyCalibrPointCaptured(m_model.CalibrTable, m_model.CalibrMode()) ||
                          AnyCalibrPointCaptured(m_model.CalibrTableMMP, m_model.CalibrModeMMP());
    if ((captured || m_model.UnwrittenCalibration.Pending) &&
        Dialogs().Question(QStringLiteral("Начать калибровку заново?\rСнятые точки и не "
                                          "записанные в прибор коэффициенты будут заменены "
                                          "значениями прибора."),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    // A failed read leaves the captures and the pending coefficients as they were.
    if (!RunActionsChecked(QLatin1String(kCalibrationReads)))
        return;
    // The coefficients are the device's again; the captures start afresh.
    m_model.UnwrittenCalibration = {};
    Ttals352::ResetCalibrTable(m_model.CalibrTable, m_model.CalibrMode());
    Ttals352::ResetCalibrTable(m_model.CalibrTableMMP, m_model.CalibrModeMMP());
    m_model.FftFitBase = {};
    m_model.MmpFitBase = {};
    m_main.RefreshAllWindows();
}

void TFormTalsPar::FinishCalibration()
{
    // After a failed write the coefficients stay pending, so closing still warns.
    if (!RunActionsChecked(QLatin1String(kCalibrationWrites)))
        return;
    // Cleared so that closeEvent no longer restores the earlier coefficients.
    m_model.UnwrittenCalibration = {};
    const auto *list = findChild<TiniComboBox *>(QStringLiteral("icbAlgoritmType"));
    // Without the algorithm list, or with no item chosen, the report leaves that line out.
    const QString algorithm = list ? list->currentText() : QString();
    QString text = QStringLiteral("Записано в прибор:\r");
    text += QStringLiteral("Крутизна характеристики преобразования (KrPer): %1\r")
                .arg(CoefficientText(m_model.KrPer()));
    text += QStringLiteral("Смещение нуля (SmPer): %1\r").arg(CoefficientText(m_model.SmPer()));
    text += QStringLiteral("Крутизна ФЧХ (KrFChH): %1\r").arg(CoefficientText(m_model.KrFChH()));
    text += QStringLiteral("Смещение ФЧХ (SmFChH): %1\r").arg(CoefficientText(m_model.SmFChH()));
    if (!algorithm.isEmpty())
        text += QStringLiteral("Тип алгоритма обработки: %1\r").arg(algorithm);
    // Mode 5 is reported as five points; any other mode is reported as two. Russian takes "точек"
    // for five, hence the replacement.
    text += QStringLiteral("Тип калибровки: %1 точки").arg(m_model.CalibrMode() == 5 ? 5 : 2);
    if (m_model.CalibrMode() == 5)
        text.replace(QStringLiteral("5 точки"), QStringLiteral("5 точек"));
    Dialogs().Message(text, TDialogIcon::Information);
}

void TFormTalsPar::ReloadLists()
{
    const bool wasUpdating = m_updating;
    m_updating = true;
    for (TBinding &b : m_bindings) {
        if (!b.List)
            continue;
        // Loaded by the register's name. The least width then covers the widest item plus 40
        // pixels of room, never below kListWidth: an item 230 wide gives 270.
        LoadParameterList(*b.List, PropertyName(b.Spec->Property));
        // Wide enough for the longest item text.
        int widest = 0;
        for (int i = 0; i < b.List->count(); ++i)
            widest = std::max(widest, b.List->fontMetrics().horizontalAdvance(b.List->itemText(i)));
        b.List->setMinimumWidth(std::max(kListWidth, widest + 40));
    }
    m_updating = wasUpdating;
}

void TFormTalsPar::ShowFactoryPage()
{
    // Found by object name among the tab widget's children, whether or not its tab is shown. If
    // the page is missing, nothing changes.
    if (QWidget *page = m_pages->findChild<QWidget *>(QStringLiteral("tsPlantParameters")))
        m_pages->setCurrentWidget(page);
}

void TFormTalsPar::EditBadZone(int zone)
{
    // Numbers outside 1..kBadZoneCount, such as from an empty selection, do nothing.
    if (zone < 1 || zone > kBadZoneCount)
        return;
    // The input dialog edits the model's zone in place, and the table is rebuilt whatever the
    // outcome.
    m_input.TryInputBadZone(m_model.BadZone(zone));
    RebuildBadZones();
}

void TFormTalsPar::SetTypicalValues()
{
    // The default answer is No, and only an explicit No cancels.
    if (Dialogs().Question(QStringLiteral("Установить типовые значения?"),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) == TDialogButton::No)
        return;
    m_model.SetDefaults();
    m_main.RefreshAllWindows();
}

// Lists first, so that Refresh can select indices among loaded items.
void TFormTalsPar::Reopened()
{
    ReloadLists();
    Refresh();
}

// ---- lifecycle ----

void TFormTalsPar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show sent by the window system, such as restoring from a minimised state, keeps the
    // current page. A show by the program opens the first page and refreshes.
    if (event->spontaneous())
        return;
    m_pages->setCurrentIndex(0);
    Refresh();
}

void TFormTalsPar::closeEvent(QCloseEvent *event)
{
    Ttals352::TUnwrittenCalibration &unwritten = m_model.UnwrittenCalibration;
    // Answering anything but Yes keeps the window open. Yes puts back the four coefficients saved
    // in UnwrittenCalibration and clears the pending state.
    if (unwritten.Pending) {
        if (Dialogs().Question(QStringLiteral("Вычисленные коэффициенты калибровки не записаны в "
                                              "прибор (\"Завершить калибровку\").\rЗакрыть "
                                              "окно? Коэффициенты вернутся к прежним значениям."),
                               {TDialogButton::Yes, TDialogButton::No},
                               TDialogButton::No) != TDialogButton::Yes) {
            event->ignore();
            return;
        }
        // Shown again later, they would pass for the device's own.
        m_model.SetKrPer(unwritten.KrPer);
        m_model.SetSmPer(unwritten.SmPer);
        m_model.SetKrFChH(unwritten.KrFChH);
        m_model.SetSmFChH(unwritten.SmFChH);
        unwritten = {};
    }
    // Saved only when the window really closes.
    SaveWindowPlacement(*this);
    QWidget::closeEvent(event);
}

// ---- the application's factory ----

void RegisterParametersWindow(TApplication &app)
{
    // The factory captures the application by reference, so the application must outlive it.
    // Without a model it builds no window and returns nullptr.
    app.SetWindowFactory(QStringLiteral("FormTalsPar"), [&app](TMainWindow &main) -> QWidget * {
        if (!app.Model())
            return nullptr;
        return new TFormTalsPar(*app.Model(), app.Modes(), main, app.Input());
    });
}

} // namespace tals

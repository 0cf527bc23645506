/*
 * Keeps one entry per window name, in order of first use, each holding a guarded pointer to the
 * open window together with its factory and refresher. Open builds the window through the factory
 * on demand, gives it the owner as parent and marks it delete-on-close. Because the pointer is a
 * QPointer, a closed window reads as null while its entry stays for the next Open. Refresh prefers
 * the window's own TRefreshable; RefreshAll runs the fixed order first and the other open windows
 * after it.
 */
#include "ui/application/window_registry.h"

namespace tals {

QStringList TWindowRegistry::RefreshOrder()
{
    return {QStringLiteral("FormSelectCMD"),    QStringLiteral("FormTals352I"),
            QStringLiteral("FormTalsPar"),      QStringLiteral("FormReqAns"),
            QStringLiteral("FormKalibr"),       QStringLiteral("FormProgon"),
            QStringLiteral("FormTestDistances")};
}

// Linear search by name; the returned pointer stays valid only until the next append to m_entries.
TWindowRegistry::TEntry *TWindowRegistry::Entry(const QString &name)
{
    for (TEntry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

const TWindowRegistry::TEntry *TWindowRegistry::Entry(const QString &name) const
{
    for (const TEntry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

void TWindowRegistry::SetFactory(const QString &name, TFactory factory, TRefresher refresher)
{
    // Registering a name again replaces its factory and refresher but keeps any open window.
    if (TEntry *e = Entry(name)) {
        e->factory = std::move(factory);
        e->refresher = std::move(refresher);
    } else {
        m_entries.append({name, nullptr, std::move(factory), std::move(refresher)});
    }
}

bool TWindowRegistry::HasFactory(const QString &name) const
{
    const TEntry *e = Entry(name);
    return e && e->factory;
}

QWidget *TWindowRegistry::Open(const QString &name)
{
    TEntry *e = Entry(name);
    if (!e)
        return nullptr;
    if (!e->window) {
        if (!e->factory)
            return nullptr;
        QWidget *w = e->factory();
        if (!w)
            return nullptr;
        if (w->objectName().isEmpty())
            w->setObjectName(name);
        // The owner itself and windows that already have a parent are left as they are.
        if (m_owner && !w->parentWidget() && w != m_owner) {
            // Reparenting forgets the place and state the window restored.
            const QPoint pos = w->pos();
            const QSize size = w->size();
            const bool moved = w->testAttribute(Qt::WA_Moved);
            const Qt::WindowStates state = w->windowState();
            // Adding Qt::Window keeps the widget a separate top-level window rather than embedding
            // it in the owner.
            w->setParent(m_owner, w->windowFlags() | Qt::Window);
            if (moved)
                w->move(pos);
            w->resize(size);
            w->setWindowState(state);
        }
        w->setAttribute(Qt::WA_DeleteOnClose);
        // Looked up again because an append made inside the factory can move the entries and leave
        // the earlier pointer dangling.
        e = Entry(name); // the factory may have registered further windows
        e->window = w;
    }
    QWidget *w = e->window;
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void TWindowRegistry::Add(const QString &name, QWidget *window)
{
    if (TEntry *e = Entry(name))
        e->window = window;
    else
        m_entries.append({name, window, {}, {}});
}

QWidget *TWindowRegistry::Find(const QString &name) const
{
    const TEntry *e = Entry(name);
    // An entry whose window has been destroyed yields nullptr through the QPointer.
    return e ? e->window.data() : nullptr;
}

QStringList TWindowRegistry::OpenNames() const
{
    QStringList names;
    for (const TEntry &e : m_entries)
        if (e.window)
            names << e.name;
    return names;
}

void TWindowRegistry::Refresh(const QString &name)
{
    QWidget *w = Find(name);
    if (!w)
        return;
    if (auto *r = dynamic_cast<TRefreshable *>(w))
        r->Refresh();
    else if (const TEntry *e = Entry(name); e && e->refresher)
        e->refresher(w);
}

void TWindowRegistry::RefreshAll()
{
    const QStringList order = RefreshOrder();
    // E.g. a fixed order A,B with open windows C,A gives A,B,C; names in the order that are not
    // open are skipped, because Refresh finds no window for them.
    QStringList names = order;
    for (const QString &n : OpenNames())
        if (!order.contains(n))
            names << n;
    // A refresh may close or open windows: each one is looked up again.
    for (const QString &n : names)
        Refresh(n);
}

void TWindowRegistry::Close(const QStringList &names)
{
    for (const QString &n : names)
        if (QWidget *w = Find(n))
            w->close();
}

void TWindowRegistry::DeleteAll()
{
    // Entries whose window is already gone hold null, and deleting null does nothing.
    for (TEntry &e : m_entries)
        delete e.window.data();
}

} // namespace tals

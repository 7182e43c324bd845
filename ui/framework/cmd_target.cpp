/*
 * Keeps a flat list of inclusive id ranges, each with an optional handler and an optional state
 * hook. Dispatch and state queries both scan it in registration order, so the first entry of the
 * wanted kind wins, and a later registration for the same id is never reached.
 */
#include "ui/framework/cmd_target.h"

void CCmdTarget::OnCommand(int id, std::function<void()> handler, UpdateHook update)
{
    // A single command is a range of one; the wrapper drops the id its handler never needed.
    entries_.push_back({id, id, [h = std::move(handler)](int) { h(); }, std::move(update)});
}

void CCmdTarget::OnCommandRange(int first, int last, Handler handler, UpdateHook update)
{
    entries_.push_back({first, last, std::move(handler), std::move(update)});
}

void CCmdTarget::OnUpdateCommand(int id, UpdateHook update)
{
    entries_.push_back({id, id, {}, std::move(update)});
}

const CCmdTarget::Entry* CCmdTarget::Find(int id, Want want) const
{
    for (const Entry& e : entries_) {
        if (id < e.first || id > e.last) continue;
        if ((want == Want::Handler && e.handler) || (want == Want::Update && e.update)) return &e;
    }
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(int id)
{
    const Entry* e = Find(id, Want::Handler);
    if (!e) return false;
    e->handler(id);
    return true;
}

bool CCmdTarget::OnUpdateCmdUI(CCmdUI& ui)
{
    if (const Entry* e = Find(ui.Id(), Want::Update)) {
        e->update(ui);
        return true;
    }
    // A handler without a hook still answers, enabled; a fresh CCmdUI starts disabled, so an id no
    // target knows stays disabled.
    if (Find(ui.Id(), Want::Handler)) {
        ui.Enable(true);
        return true;
    }
    return false;
}

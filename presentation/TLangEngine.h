#pragma once
// The active translation list and the captions shown through it.
//
// One list at a time is active for the whole process (or none). A registered caption takes
// part in every activation: its current text is mapped back through the list that was active
// until then (a text equal to an entry's translation becomes that entry's source, the first
// such entry in list order; any other text stays), then translated through the new list.
// So a caption set by the program while shown stays as written until the next activation,
// and a caption shown in one language comes back in the other without remembering its source.
// A control that is not yet shown translates once through the active list when it is first
// shown (Show); from then on it is registered. Asking for a code that a table has no list for
// changes nothing.
//
// Captions unregister themselves when destroyed; an engine that goes first detaches them.
// Activation is safe against captions that register, unregister or ask for another activation
// from their setter: the nested activation runs after the current one, in order.

#include <optional>
#include <vector>

#include <QString>

#include "presentation/TLang.h"

class TLangEngine;

// Something with a caption that the active list translates: a label, a button, a group box
// title, an expander header, a radio button, a tab or a list item. Widgets adapt to it.
class TTranslatableCaption {
public:
    TTranslatableCaption() = default;
    TTranslatableCaption(const TTranslatableCaption&) = delete;
    TTranslatableCaption& operator=(const TTranslatableCaption&) = delete;
    virtual ~TTranslatableCaption();

    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& _Text) = 0;

    TLangEngine* Engine() const { return FEngine; }

private:
    friend class TLangEngine;
    TLangEngine* FEngine = nullptr;
};

class TLangEngine {
public:
    TLangEngine() = default;
    TLangEngine(const TLangEngine&) = delete;
    TLangEngine& operator=(const TLangEngine&) = delete;
    ~TLangEngine();

    // The process-wide engine the widgets use.
    static TLangEngine& Global();

    // Makes _Table's list for _Code active and refreshes every registered caption. Returns
    // false, changing nothing, when the table has no list for _Code.
    bool Activate(const TLang& _Table, const QString& _Code);
    // Makes _List active under the name _Code and refreshes every registered caption.
    void Activate(const TLangList& _List, const QString& _Code);

    bool HasActiveList() const { return FActive.has_value(); }
    // Code of the active list; empty when none is active.
    QString ActiveCode() const { return FActiveCode; }
    // _Text through the active list (itself when none is active or it has no entry).
    QString Translate(const QString& _Text) const;

    // For a control already shown: takes part in every activation from now on; its caption is
    // left as it stands. A caption registered with another engine moves here.
    void Register(TTranslatableCaption* _Caption);
    // For a control shown for the first time: translates its caption through the active list,
    // then registers it. Does nothing for a caption already registered here.
    void Show(TTranslatableCaption* _Caption);
    void Unregister(TTranslatableCaption* _Caption);
    bool IsRegistered(const TTranslatableCaption* _Caption) const;
    std::size_t RegisteredCount() const;

private:
    void Refresh(const TLangList& _List, const QString& _Code);

    std::vector<TTranslatableCaption*> FCaptions; // null slots while an activation runs
    std::optional<TLangList> FActive;
    QString FActiveCode;
    bool FActivating = false;
    std::vector<std::pair<TLangList, QString>> FQueued;
};

/*
 * Holds the process's active translation list and the registered captions, linked both ways:
 * FCaptions on the engine, FEngine on each caption. Activate guards against re-entry with
 * FActivating. Activations asked for during a refresh are queued and run in order afterwards, and
 * captions unregistered meanwhile leave a null slot. The outermost activation sweeps those slots
 * when it ends. Refresh maps each caption's text back through the previous list and forward
 * through the new one.
 */
#include "presentation/TLangEngine.h"

#include <algorithm>

TTranslatableCaption::~TTranslatableCaption() {
    if (FEngine) {
        FEngine->Unregister(this);
    }
}

TLangEngine::~TLangEngine() {
    // Captions that outlive the engine must not call Unregister on it from their destructors.
    for (TTranslatableCaption* c : FCaptions) {
        if (c) {
            c->FEngine = nullptr;
        }
    }
}

TLangEngine& TLangEngine::Global() {
    static TLangEngine engine;
    return engine;
}

bool TLangEngine::Activate(const TLang& _Table, const QString& _Code) {
    const TLangList* list = _Table.List(_Code);
    if (!list) {
        return false;
    }
    Activate(*list, _Code);
    return true;
}

void TLangEngine::Activate(const TLangList& _List, const QString& _Code) {
    if (FActivating) {
        // Asked from a caption's setter: runs once the current refresh is through.
        FQueued.emplace_back(_List, _Code);
        return;
    }
    FActivating = true;
    Refresh(_List, _Code);
    // Queued activations may queue more; take them one at a time, in order.
    for (std::size_t i = 0; i < FQueued.size(); ++i) {
        // A copy, not a reference: an append during Refresh could move the element.
        const auto next = FQueued[i];
        Refresh(next.first, next.second);
    }
    FQueued.clear();
    FActivating = false;
    // Null slots are removed only here, after the last queued refresh, since until then a loop may
    // be walking by index.
    FCaptions.erase(std::remove(FCaptions.begin(), FCaptions.end(), nullptr), FCaptions.end());
}

void TLangEngine::Refresh(const TLangList& _List, const QString& _Code) {
    // Copies: a setter may destroy the table the list came from.
    const std::optional<TLangList> previous = FActive;
    FActive = _List;
    FActiveCode = _Code;
    const TLangList& next = *FActive;
    // Captions registered during the refresh are already in the new language.
    const std::size_t n = FCaptions.size();
    for (std::size_t i = 0; i < n; ++i) {
        TTranslatableCaption* c = FCaptions[i];
        if (!c) {
            continue;
        }
        const QString now = c->Caption();
        if (FCaptions[i] != c) {
            continue; // unregistered by its own getter
        }
        // Example: with the previous list holding DOSSIER=FOLDER, the text "FOLDER" becomes source
        // "DOSSIER", which the new list then translates. With no previous list, the current text
        // is taken as the source.
        const QString source = previous ? previous->MapBack(now) : now;
        const QString shown = next.Translate(source);
        if (shown != now) {
            c->SetCaption(shown);
        }
    }
}

QString TLangEngine::Translate(const QString& _Text) const {
    return FActive ? FActive->Translate(_Text) : _Text;
}

void TLangEngine::Register(TTranslatableCaption* _Caption) {
    if (!_Caption || _Caption->FEngine == this) {
        return;
    }
    if (_Caption->FEngine) {
        _Caption->FEngine->Unregister(_Caption);
    }
    _Caption->FEngine = this;
    FCaptions.push_back(_Caption);
}

void TLangEngine::Show(TTranslatableCaption* _Caption) {
    if (!_Caption || _Caption->FEngine == this) {
        return;
    }
    Register(_Caption);
    if (FActive) {
        const QString now = _Caption->Caption();
        const QString shown = FActive->Translate(now);
        // The getter may have unregistered the caption; its setter is then not called.
        if (shown != now && _Caption->FEngine == this) {
            _Caption->SetCaption(shown);
        }
    }
}

void TLangEngine::Unregister(TTranslatableCaption* _Caption) {
    if (!_Caption || _Caption->FEngine != this) {
        return;
    }
    _Caption->FEngine = nullptr;
    const auto it = std::find(FCaptions.begin(), FCaptions.end(), _Caption);
    if (it == FCaptions.end()) {
        return;
    }
    // Erasing during a refresh would shift the indices the running loop depends on.
    if (FActivating) {
        *it = nullptr; // the running refresh walks by index
    } else {
        FCaptions.erase(it);
    }
}

bool TLangEngine::IsRegistered(const TTranslatableCaption* _Caption) const {
    return _Caption && _Caption->FEngine == this;
}

std::size_t TLangEngine::RegisteredCount() const {
    return static_cast<std::size_t>(
        std::count_if(FCaptions.begin(), FCaptions.end(), [](auto* _C) { return _C != nullptr; }));
}

#include "host/host.h"

#ifndef _WIN32
#include "platform/registry.h"
#endif

namespace host {

namespace {
// Window handles as a real host would hand them out: distinct, nonzero, one per document.
uint32_t WindowHandle(int16_t document) { return 0x00A10000u + uint16_t(document); }
}  // namespace

Host::Host() {
    documents_.push_back(std::make_unique<Document>());
    documents_.back()->window.handle = WindowHandle(documents_.back()->number);
}

Document& Host::Current() {
    // Every service asks for the current document: the one found last is tried first, so that a
    // host with thousands of open documents answers as fast as one with a single document.
    if (currentCache_ && currentCache_->number == current_) return *currentCache_;
    Document* d = Find(current_);
    currentCache_ = d;
    return d ? *d : *documents_.front();
}

Document* Host::Find(int16_t number) {
    if (currentCache_ && currentCache_->number == number) return currentCache_;
    // Documents are numbered 1, 2, ... in the order they open: the n-th is tried first.
    if (number >= 1 && size_t(number) <= documents_.size() && documents_[size_t(number - 1)]->number == number)
        return documents_[size_t(number - 1)].get();
    for (auto& d : documents_)
        if (d->number == number) return d.get();
    return nullptr;
}

Document& Host::NewDocument() {
    // One past the highest number, which the last document has (each opens one past the highest
    // before it). Document numbers are 16 bits: a host holding number 32767 numbers no higher,
    // so a run over more scores than that reuses its documents (tools/fxhost/batch.cpp).
    int16_t number = 1;
    if (documents_.back()->number < 0x7FFF)
        number = int16_t(documents_.back()->number + 1);
    else
        for (auto& d : documents_) number = std::max<int16_t>(number, int16_t(d->number + 1));
    documents_.push_back(std::make_unique<Document>());
    documents_.back()->number = number;
    documents_.back()->window.handle = WindowHandle(number);
    return *documents_.back();
}

bool Host::SetCurrent(int16_t number) {
    if (!Find(number)) return false;
    current_ = number;
    return true;
}

void Host::ShowOnlyLayers(const std::set<int>& layerIndices) {
    shownLayers.assign(size_t(std::max(maxLayers, 0)), false);
    for (int i : layerIndices)
        if (i >= 0 && i < maxLayers) shownLayers[size_t(i)] = true;
}

int& Host::Counter(const char* name) {
    auto known = countByAddress_.find(name);
    if (known != countByAddress_.end()) return *known->second;
    int& count = counts_[name];  // map nodes stay where they are until ClearLog
    countByAddress_.emplace(name, &count);
    return count;
}

bool Host::Enter(const char* name, std::string detail) {
    const int n = ++Counter(name);
    if (logCalls) log_.push_back({name, std::move(detail)});
    if (!alwaysFail_.empty() && alwaysFail_.count(name)) return false;
    if (failures_.empty()) return true;
    auto it = failures_.find(name);
    return !(it != failures_.end() && it->second.count(n));
}

int Host::Calls(const std::string& name) const {
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

int Host::Calls(const std::string& name, const std::string& detailPrefix) const {
    int n = 0;
    for (const Call& c : log_)
        if (c.name == name && c.detail.compare(0, detailPrefix.size(), detailPrefix) == 0) ++n;
    return n;
}

void Host::ClearLog() {
    log_.clear();
    countByAddress_.clear();
    counts_.clear();
    failures_.clear();
}

void Host::FailCall(const std::string& name, int nth) { failures_[name].insert(Calls(name) + nth); }

void Host::FailAlways(const std::string& name) { alwaysFail_.insert(name); }

namespace {
BreachObserver breachObserver = nullptr;
}  // namespace

void SetBreachObserver(BreachObserver observer) { breachObserver = observer; }

void Host::RecordBreach(const char* service, std::string arguments, std::string rule) {
    breaches.push_back({service, std::move(arguments), std::move(rule)});
    if (breachObserver) breachObserver(breaches.back());
}

void Host::CommandReturned() {
    for (const auto& [frame, loaded] : loadedFrames)
        if (!loaded.freeRefused)
            RecordBreach(
                "FinaleExtensionInvoke",
                "document=" + std::to_string(loaded.documentNumber) + " staff=" + std::to_string(loaded.id.staff) +
                    " measure=" + std::to_string(loaded.id.measure) + " layer=" + std::to_string(loaded.id.layer),
                "a frame loaded by the command is freed before it returns");
    for (const OpenEdit& edit : openEdits)
        RecordBreach("FinaleExtensionInvoke", "edit=\"" + edit.name + "\"",
                     "an edit opened by the command is ended or cancelled before it returns");
}

// The host of the process, made on first use. A plain pointer: every service asks for it.
namespace {
Host* theHost = nullptr;
}  // namespace

Host& TheHost() {
    if (!theHost) theHost = new Host();
    return *theHost;
}

Host& ResetHost() {
    delete theHost;
    theHost = new Host();
    return *theHost;
}

#ifndef _WIN32
void Install(const std::string& moduleName, const std::set<std::string>& unexported) {
    if (moduleName.empty()) return;
    platform::Module module;
    for (const Service& s : Services())
        if (!unexported.count(s.name)) module.functions[s.name] = s.function;
    platform::RegisterModule(moduleName, std::move(module));
    platform::SetExecutableModule(moduleName);
}
#endif

}  // namespace host

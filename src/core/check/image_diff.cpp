#include "core/check/image_diff.h"

#include "core/common/path_util.h"
#include "core/common/presence.h"
#include "core/image/bank_inspect.h"

#include <array>
#include <span>

namespace corvane::core {

namespace fs = std::filesystem;
using Kind = InspectNode::Kind;

namespace {

// The span only points into the given bytes, so they must stay alive and unchanged while it is in
// use.
std::span<const std::uint8_t> bytes_of(const Bytes& bytes) {
    return {bytes.data(), bytes.size()};
}

// Any number other than 1 or 2 gives bank 3, so callers keep to 1..3.
const Bytes& bank_bytes(const BankImages& images, int bank) {
    return bank == 1 ? images.bank1 : bank == 2 ? images.bank2 : images.bank3;
}

Bytes& bank_bytes(BankImages& images, int bank) {
    return bank == 1 ? images.bank1 : bank == 2 ? images.bank2 : images.bank3;
}

// One side's decoded banks, as stored and as shown with the secrets masked. Secrets are the
// text leaves where the two differ.
struct Decoded {
    std::array<InspectNode, 3> stored;
    std::array<InspectNode, 3> masked;
};

// Returns nothing on success, otherwise the error text, which starts with the side and the bank,
// as in "first set, bank 2: ...". The banks must be decoded from 1 to 3, because bank 1 holds the
// rule count that bank 3 is decoded with.
std::optional<std::string> decode(const BankImages& images, const char* side, Decoded& out) {
    std::optional<std::uint32_t> rule_count;
    for (int bank = 1; bank <= 3; ++bank) {
        InspectOptions options;
        if (bank == 3) options.dali2_rule_count = rule_count;
        const auto bytes = bytes_of(bank_bytes(images, bank));
        options.show_secrets = true;
        InspectResult stored = inspect_bank(bank, bytes, options);
        if (!stored)
            return std::string(side) + " bank " + std::to_string(bank) + ": " + stored.reason();
        options.show_secrets = false;
        InspectResult masked = inspect_bank(bank, bytes, options);
        // The count is read before the tree is moved into out, as stored must not be used after
        // that.
        if (bank == 1) {
            rule_count = static_cast<std::uint32_t>(stored->at("DALI2_Rule_Count").as_integer());
        }
        out.stored[bank - 1] = std::move(*stored);
        out.masked[bank - 1] = std::move(*masked);
    }
    return std::nullopt;
}

// Integers must also agree in their names: the same number under another name is a difference.
// Containers give false, but compare sends only scalars here.
bool same_scalar(const InspectNode& a, const InspectNode& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return a.as_bool() == b.as_bool();
    case Kind::integer:
        return a.as_integer() == b.as_integer() && a.names() == b.names();
    case Kind::real:
        return a.as_real() == b.as_real();
    case Kind::text:
        return a.as_text() == b.as_text();
    case Kind::object:
    case Kind::array:
        return false;
    }
    return false;
}

bool is_container(const InspectNode& node) {
    return node.kind() == Kind::object || node.kind() == Kind::array;
}

// A node as stored, with its masked twin for the output.
struct Side {
    const InspectNode* stored = nullptr;
    const InspectNode* masked = nullptr;

    // Wherever stored is set, masked must be set too. An absent side and a leaf that is not text
    // do not count as secret.
    bool secret() const {
        return stored && stored->kind() == Kind::text && stored->as_text() != masked->as_text();
    }
};

class Walker {
public:
    Walker(bool show_secrets, std::vector<FieldDifference>& out)
        : show_secrets_(show_secrets), out_(out) {}

    void compare(const std::string& path, Side a, Side b) {
        if (a.stored && b.stored && is_container(*a.stored) &&
            a.stored->kind() == b.stored->kind()) {
            if (a.stored->kind() == Kind::object)
                compare_objects(path, a, b);
            else
                compare_arrays(path, a, b);
            return;
        }
        if (a.stored && b.stored && !is_container(*a.stored) && !is_container(*b.stored)) {
            if (!same_scalar(*a.stored, *b.stored)) leaf(path, a, b);
            return;
        }
        // Present on one side only, or of another shape: every leaf under it differs.
        if (a.stored) one_sided(path, a, true);
        // When the shapes differ, both calls run: a number replaced by an object gives one entry
        // with only a before value, then one with only an after value for each leaf of the object.
        if (b.stored) one_sided(path, b, false);
    }

private:
    // Members are matched by key, so a changed order is no difference. Those that only the second
    // side has come last. The masked member is taken by the index of the stored one, which needs
    // both trees to list the same members in the same order.
    void compare_objects(const std::string& path, Side a, Side b) {
        const auto& members = a.stored->members();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::string& key = members[i].first;
            const InspectNode* other = b.stored->find(key);
            compare(join(path, key), {&members[i].second, &a.masked->members()[i].second},
                    other ? Side{other, b.masked->find(key)} : Side{});
        }
        const auto& b_members = b.stored->members();
        for (std::size_t i = 0; i < b_members.size(); ++i) {
            if (!a.stored->find(b_members[i].first))
                compare(join(path, b_members[i].first), {},
                        {&b_members[i].second, &b.masked->members()[i].second});
        }
    }

    // Items are matched by position, not by content. With [A, B] before and [X, A, B] after, items
    // 0 and 1 are compared as A with X and B with A, and item 2 exists only after.
    void compare_arrays(const std::string& path, Side a, Side b) {
        const std::size_t n = std::max(a.stored->items().size(), b.stored->items().size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto item = [i](Side s) {
                return i < s.stored->items().size()
                           ? Side{&s.stored->items()[i], &s.masked->items()[i]}
                           : Side{};
            };
            compare(path + "[" + std::to_string(i) + "]", item(a), item(b));
        }
    }

    // An empty object or array has no leaf, so it adds no entry.
    void one_sided(const std::string& path, Side s, bool before) {
        if (s.stored->kind() == Kind::object) {
            const auto& members = s.stored->members();
            for (std::size_t i = 0; i < members.size(); ++i)
                one_sided(join(path, members[i].first),
                          {&members[i].second, &s.masked->members()[i].second}, before);
        } else if (s.stored->kind() == Kind::array) {
            for (std::size_t i = 0; i < s.stored->items().size(); ++i)
                one_sided(path + "[" + std::to_string(i) + "]",
                          {&s.stored->items()[i], &s.masked->items()[i]}, before);
        } else {
            leaf(path, before ? s : Side{}, before ? Side{} : s);
        }
    }

    // One secret side is enough to mask both values. The nodes are copied into the entry because
    // the decoded trees end with diff_images, while the list is returned.
    void leaf(const std::string& path, Side a, Side b) {
        FieldDifference d;
        d.path = path;
        d.secret = a.secret() || b.secret();
        const bool mask = d.secret && !show_secrets_;
        if (a.stored) d.before = mask ? *a.masked : *a.stored;
        if (b.stored) d.after = mask ? *b.masked : *b.stored;
        out_.push_back(std::move(d));
    }

    // The first key is set off from the bank by a blank, later ones by a dot: "bank2" becomes
    // "bank2 publish_topics", and "bank2 publish_topics[3]" becomes "bank2
    // publish_topics[3].Output_Template".
    static std::string join(const std::string& path, const std::string& key) {
        return path.find(' ') == std::string::npos ? path + " " + key : path + "." + key;
    }

    bool show_secrets_;
    std::vector<FieldDifference>& out_;
};

} // namespace

Result<ImageSet> load_image_set(const fs::path& folder) {
    ImageSet set;
    const Result<EntryType> kind = look_up(folder);
    if (!kind) return kind.failure();
    if (*kind != EntryType::folder)
        return Failure::because(utf8_from_path(folder) + " is not a folder");
    const Result<EntryType> banks = look_up(folder / "bank1.bin");
    if (!banks) return banks.failure();
    if (*banks != EntryType::absent) {
        set.description = "bank files in " + utf8_from_path(folder);
        for (int bank = 1; bank <= 3; ++bank) {
            const fs::path file = folder / ("bank" + std::to_string(bank) + ".bin");
            const Result<std::string> bytes = read_file(file);
            if (!bytes) return bytes.failure();
            bank_bytes(set.images, bank).assign(bytes->begin(), bytes->end());
        }
        return set;
    }
    set.description = "project " + utf8_from_path(folder) + " (compiled)";
    CompileResult compiled = compile_project(ProjectFiles::in(folder));
    if (!compiled) return compiled.failure();
    set.images = std::move(*compiled);
    return set;
}

Result<ImageDiff> diff_images(const BankImages& before, const BankImages& after,
                              bool show_secrets) {
    ImageDiff diff;
    Decoded a, b;
    if (auto error = decode(before, "first set,", a)) return Failure::because(std::move(*error));
    if (auto error = decode(after, "second set,", b)) return Failure::because(std::move(*error));
    // The walker keeps a reference to the list and pointers into a and b, so all three must
    // outlive it and the trees must stay unchanged during the walk.
    Walker walker(show_secrets, diff.differences);
    for (int bank = 0; bank < 3; ++bank) {
        walker.compare("bank" + std::to_string(bank + 1), {&a.stored[bank], &a.masked[bank]},
                       {&b.stored[bank], &b.masked[bank]});
    }
    return diff;
}

} // namespace corvane::core

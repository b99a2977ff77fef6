/*
 * Converts between plain text and XML text using the five predefined entities. XmlEscape replaces
 * each of & < > " ' with its entity. XmlUnescape turns those five entities back into characters
 * and copies everything else unchanged.
 */
#include "common/XmlText.h"

#include <string_view>

namespace {

struct XmlEntity {
    std::string_view entity;
    char c;
};
constexpr XmlEntity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

}  // namespace

std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        std::string_view entity;
        // Each character is checked against the whole table; characters outside it are copied as
        // they are.
        for (const XmlEntity& e : kEntities)
            if (e.c == c)
                entity = e.entity;
        if (entity.empty())
            out += c;
        else
            out += entity;
    }
    return out;
}

std::string XmlUnescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const std::string_view view(text);
    for (size_t i = 0; i < text.size();) {
        const XmlEntity* pFound = nullptr;
        // Only the five named entities are decoded; a numeric reference such as "&#38;" is copied
        // unchanged.
        if (text[i] == '&')
            for (const XmlEntity& e : kEntities)
                if (view.substr(i, e.entity.size()) == e.entity)
                    pFound = &e;
        if (pFound) {
            out += pFound->c;
            // Skipping the whole entity prevents decoding twice: "&amp;lt;" gives "&lt;", not "<".
            i += pFound->entity.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

#pragma once

#include <QString>

#include <memory>
#include <utility>

// The part of a record that is empty for nearly every record of a large list, kept behind a pointer
// that is null while all of its texts are empty, so such a record costs one pointer. Texts is a struct
// of QString fields with `bool IsEmpty() const` (true when every field is empty). Copies are deep; a
// moved-from part reads as empty. Not synchronised: it belongs to the record that holds it.
template<typename Texts> class CRarePart
{
public:
    CRarePart() = default;
    CRarePart(const CRarePart& other)
        : m_texts(other.m_texts ? std::make_unique<Texts>(*other.m_texts) : nullptr)
    { }
    CRarePart& operator=(const CRarePart& other)
    {
        if (!other.m_texts)
            m_texts.reset();
        else if (m_texts)
            *m_texts = *other.m_texts;
        else
            m_texts = std::make_unique<Texts>(*other.m_texts);
        return *this;
    }
    CRarePart(CRarePart&&) noexcept = default;
    CRarePart& operator=(CRarePart&&) noexcept = default;
    ~CRarePart() = default;

    // All empty when there is no part.
    const Texts& Get() const { return m_texts ? *m_texts : kNoTexts; }

    void Set(QString Texts::*field, QString value)
    {
        if (!m_texts) {
            if (value.isEmpty())
                return;
            m_texts = std::make_unique<Texts>();
        }
        (*m_texts).*field = std::move(value);
        // Emptied again: the record goes back to its small form.
        if (m_texts->IsEmpty())
            m_texts.reset();
    }

private:
    static inline const Texts kNoTexts {};
    std::unique_ptr<Texts> m_texts;
};

// The GPD file's constraint lines turned into the rules of the capability model. A rule
// is imported only between two features that the related-feature table pairs; the pair
// says which one carries the rule and which one it names.
#include "gpd/GpdCapabilityReader.h"

#include "gpd/GpdKeywordTables.h"

#include <memory>

namespace {

// The cover features have no capability; their rules are CoverPage's.
int RuleId(int id)
{
    return id == ctGpdCoverSize || id == ctGpdCoverType || id == ctGpdCoverSource ? ctCoverPage : id;
}

bool IsOptionalTray(int id)
{
    return id >= ctOptionalTray2 && id <= ctOptionalTray6;
}

// Features without a capability of their own, which only rules name.
bool IsRuleOnlyFeature(int id)
{
    return id == ctLayoutOptions || id == ctScaling || id == ctTransparencySeparatorSource || id == ctFoldMethod ||
           id == ctPaperSizeLEF || id == ctPaperSizeSEF;
}

CString RuleKey(const CString& strName, const CString& strValue)
{
    // A capability name holds no NUL: name and value cannot run into each other.
    CString key(strName);
    key += L'\0';
    key += strValue;
    return key;
}

} // namespace

bool CGpdCapabilityReader::IsRelated(int first, int second) const
{
    return IsGpdRelated(first, second);
}

bool CGpdCapabilityReader::ResolveSide(std::string_view text, ConstraintSide& side) const
{
    std::string feature;
    SplitQualifiedName(text, feature, side.strOption);
    int id = GetGpdFeatureId(feature);
    if (id == ctNone)
        return false;
    // Capability and item under the feature's own id: the cover features find none.
    side.pCapability = FindCapability(id);
    side.pItem = side.pCapability != nullptr && !side.strOption.empty()
                     ? FindItemByKeyword(id, ToWide(side.strOption))
                     : nullptr;
    side.nId = RuleId(id);
    return true;
}

bool CGpdCapabilityReader::BuildConstraints()
{
    for (const GpdConstraintRecord& record : m_aConstraintRecords) {
        const bool bOwner = !record.strOwner.empty();
        if (!bOwner && record.aList.empty())
            continue;
        ConstraintSide a;
        if (!ResolveSide(bOwner ? std::string_view(record.strOwner) : record.aList[0], a))
            continue;
        for (size_t i = bOwner ? 0 : 1; i < record.aList.size(); ++i) {
            ConstraintSide b;
            if (!ResolveSide(record.aList[i], b))
                continue;
            if (IsRelated(b.nId, a.nId))
                RecordConstraint(b, a);
            else if (IsRelated(a.nId, b.nId))
                RecordConstraint(a, b);
        }
    }
    return true;
}

void CGpdCapabilityReader::RecordConstraint(ConstraintSide r, const ConstraintSide& n)
{
    const int m = n.nId;
    const CString strNamedId = n.pCapability != nullptr ? n.pCapability->GetParamValue(CString(L"ID")) : CString();
    const CString strNamedValue = n.pItem != nullptr ? n.pItem->GetValue() : CString();
    // The receiving item's rule list, else its capability's, else none.
    auto itemElseCapability = [&r]() -> CConstraintSupport* {
        if (r.pItem != nullptr)
            return r.pItem;
        return r.pCapability;
    };
    // The rules that name the other capability by its id text record nothing without it.
    auto record = [&](CConstraintSupport* pList, const CString& strValue) {
        if (n.pCapability != nullptr)
            AddConstraint(pList, strNamedId, strValue);
    };

    if (IsOptionalTray(m) && n.strOption == "False") {
        if (r.pItem != nullptr)
            record(r.pItem, L"0");
        return;
    }
    if (n.pItem != nullptr && r.nId == ctDuplex) {
        record(r.pCapability, strNamedValue);
        return;
    }
    if (n.pItem != nullptr && (m == ctHolePunching || (r.nId == ctHolePunching && r.pItem == nullptr))) {
        record(r.pCapability, strNamedValue);
        return;
    }
    if (m == ctGlossyPrinting) {
        record(r.pCapability, L"1");
        return;
    }
    if (!IsRuleOnlyFeature(m)) {
        if (r.nId == ctPaperSource && m == ctCustomPaper) {
            if (n.pItem == nullptr)
                return;
            if (r.pItem != nullptr) {
                CConstraint* pRule = AddConstraint(r.pItem, GetCapabilityName(ctPaperSize), L"256");
                if (pRule != nullptr)
                    AddParamIfMissing(static_cast<CParameterSupport&>(*pRule), L"CUSTOMPAPER", strNamedValue);
                return;
            }
        }
        if (n.pItem == nullptr)
            return;
        record(itemElseCapability(), strNamedValue);
        return;
    }

    // Named features without a capability: the rule names the feature's value itself.
    const CString strName = GetCapabilityName(static_cast<CapabilityType>(m));
    if (r.nId == ctCoverPage) {
        r.pCapability = FindCapability(ctCoverPage);
        r.pItem = r.pCapability != nullptr && !r.strOption.empty() ? FindItemByKeyword(ctCoverPage, ToWide(r.strOption))
                                                                    : nullptr;
    } else if (m == ctPaperSizeLEF || (m == ctPaperSizeSEF && r.pCapability != nullptr && r.pItem != nullptr)) {
        CCapabilityItem* pPaper = FindItemByKeyword(ctPaperSize, ToWide(n.strOption));
        if (pPaper == nullptr)
            return;
        AddConstraint(itemElseCapability(), strName, pPaper->GetValue());
        return;
    }
    AddConstraint(itemElseCapability(), strName, ToWide(LookupOptionValue(m, n.strOption)));
}

CConstraint* CGpdCapabilityReader::AddConstraint(CConstraintSupport* pList, const CString& strName,
                                                 const CString& strValue)
{
    if (pList == nullptr || HasConstraint(pList, strName, strValue))
        return nullptr;
    // The packed rule count is 16 bits.
    if (pList->m_aConstraints.m_nCount >= kMaxGpdListCount) {
        ++m_nDropped;
        return nullptr;
    }
    std::unique_ptr<CConstraint> pRule(new CConstraint(strName, strValue, 0));
    AddParamIfMissing(static_cast<CParameterSupport&>(*pRule), L"VALUE", strValue);
    if (!pList->m_aConstraints.Add(pRule.get())) {
        ++m_nDropped;
        return nullptr;
    }
    m_mapRuleKeys[pList].insert(RuleKey(strName, strValue));
    return pRule.release();
}

bool CGpdCapabilityReader::HasConstraint(const CConstraintSupport* pList, const CString& strName,
                                         const CString& strValue) const
{
    auto it = m_mapRuleKeys.find(pList);
    return it != m_mapRuleKeys.end() && it->second.count(RuleKey(strName, strValue)) != 0;
}

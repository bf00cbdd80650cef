// The two questions the configurator's eco-previewer launch asks of a DEVMODE object,
// answered here since the configurator's layer does not know the object's interface.
#include "configurator/Companions.h"
#include "devmode/IDevMode.h"

unsigned int EcoPreviewFeatureState(IDevMode* pDevMode)
{
    CSimpleArrayEx<FeatureReason> reasons;
    return pDevMode->GetFeatureState(ctEcoPrintingPreview, &reasons);
}

unsigned int EcoPreviewFeatureWord(IDevMode* pDevMode)
{
    unsigned short nWord = 0;
    pDevMode->GetFeatureData(ctEcoPrintingPreview, &nWord, sizeof nWord);
    return nWord;
}

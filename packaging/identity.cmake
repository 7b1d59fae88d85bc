# The plug-in's identity: every format, bundle and the processor's answers take it from here.
# Changing the codes changes the VST3 class IDs and AAX IDs, which breaks saved host projects.
set(ZOZARUVI_PRODUCT_NAME "Zozaruvi")
set(ZOZARUVI_DESCRIPTION "Zozaruvi")
set(ZOZARUVI_COMPANY_NAME "Zovediro")
set(ZOZARUVI_COMPANY_WEBSITE "https://www.zovediro.com")
set(ZOZARUVI_COMPANY_EMAIL "support@zovediro.com")
set(ZOZARUVI_VERSION "1.2.0")
set(ZOZARUVI_MANUFACTURER_CODE "Davo")
set(ZOZARUVI_PLUGIN_CODE "Ziri")
set(ZOZARUVI_VST3_CATEGORIES "Fx")
set(ZOZARUVI_AAX_IDENTIFIER "com.Zovediro.Zozaruvi")
set(ZOZARUVI_AAX_CATEGORY "AAX_ePlugInCategory_Effect")
set(ZOZARUVI_LV2_URI "https://www.zovediro.com/plugins/zozaruvi")
# LV2 hosts show a description of their own beside the name; the other formats keep the name.
set(ZOZARUVI_LV2_COMMENT "A tempo-synchronised turntable effect: every cycle it records a short gesture of the input and replays it like a record that is held and released.")

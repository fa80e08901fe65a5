#include "uProxySettings.h"

TProxySettings& ProxySettings() {
    static TProxySettings settings;
    return settings;
}

// The listener interfaces of the native-control widgets.
#include "vusk/winm/common/widgetlistener.h"

WidgetListener::~WidgetListener() = default;

UiEventFilter::~UiEventFilter() = default;

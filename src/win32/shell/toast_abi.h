// The few WinRT interfaces that raise a toast, declared by hand in the way base/winrt.h
// describes: mingw-w64 has the WinRT runtime API but not the headers of these classes.
#pragma once

#include <windows.h>
#include <winstring.h>

#include <cstddef>

#include "win32/base/winrt.h"

namespace parivex::win32::abi {

// Windows.Data.Xml.Dom.IXmlDocument, the default interface of XmlDocument: only passed on.
using XmlDocument = Inspectable;
inline constexpr IID kIidXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};

// Windows.Data.Xml.Dom.IXmlDocumentIO
struct XmlDocumentIO;
struct XmlDocumentIOVtbl {
  PARIVEX_INSPECTABLE_SLOTS(XmlDocumentIO)
  HRESULT(STDMETHODCALLTYPE* LoadXml)(XmlDocumentIO*, HSTRING xml);
};
struct XmlDocumentIO {
  const XmlDocumentIOVtbl* lpVtbl;
};
inline constexpr IID kIidXmlDocumentIO = {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};

// Windows.UI.Notifications.IToastNotification, the default interface of ToastNotification:
// only passed on.
using ToastNotification = Inspectable;

// Windows.UI.Notifications.IToastNotificationFactory
struct ToastNotificationFactory;
struct ToastNotificationFactoryVtbl {
  PARIVEX_INSPECTABLE_SLOTS(ToastNotificationFactory)
  HRESULT(STDMETHODCALLTYPE* CreateToastNotification)(ToastNotificationFactory*, XmlDocument* content,
                                                       ToastNotification** value);
};
struct ToastNotificationFactory {
  const ToastNotificationFactoryVtbl* lpVtbl;
};
inline constexpr IID kIidToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};

// Windows.UI.Notifications.IToastNotifier
struct ToastNotifier;
struct ToastNotifierVtbl {
  PARIVEX_INSPECTABLE_SLOTS(ToastNotifier)
  HRESULT(STDMETHODCALLTYPE* Show)(ToastNotifier*, ToastNotification* notification);
  void* Hide;
  // NotificationSetting, an Int32: 0 Enabled, 1 DisabledForApplication, 2 DisabledForUser,
  // 3 DisabledByGroupPolicy, 4 DisabledByManifest.
  HRESULT(STDMETHODCALLTYPE* get_Setting)(ToastNotifier*, INT32* value);
};
struct ToastNotifier {
  const ToastNotifierVtbl* lpVtbl;
};

// Windows.UI.Notifications.IToastNotificationManagerStatics
struct ToastNotificationManagerStatics;
struct ToastNotificationManagerStaticsVtbl {
  PARIVEX_INSPECTABLE_SLOTS(ToastNotificationManagerStatics)
  void* CreateToastNotifier;  // without an identifier: for packaged apps only
  HRESULT(STDMETHODCALLTYPE* CreateToastNotifierWithId)(ToastNotificationManagerStatics*, HSTRING applicationId,
                                                         ToastNotifier** notifier);
};
struct ToastNotificationManagerStatics {
  const ToastNotificationManagerStaticsVtbl* lpVtbl;
};
inline constexpr IID kIidToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

static_assert(slot(offsetof(XmlDocumentIOVtbl, LoadXml)) == 6);
static_assert(slot(offsetof(ToastNotificationFactoryVtbl, CreateToastNotification)) == 6);
static_assert(slot(offsetof(ToastNotifierVtbl, Show)) == 6);
static_assert(slot(offsetof(ToastNotifierVtbl, get_Setting)) == 8);
static_assert(slot(offsetof(ToastNotificationManagerStaticsVtbl, CreateToastNotifierWithId)) == 7);

}  // namespace parivex::win32::abi

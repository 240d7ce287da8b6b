#!/usr/bin/python3
"""A small tray host for real-window tests, on the session bus at $DBUS_SESSION_BUS_ADDRESS.

  tray_host.py watch                 owns the StatusNotifierWatcher name and prints one JSON line
                                     per item that registers: {"service", "path"}
  tray_host.py menu SERVICE PATH     prints the item's properties and its menu (read through
                                     com.canonical.dbusmenu.GetLayout) as JSON
  tray_host.py click SERVICE PATH ID sends the menu item ID a "clicked" event, as a panel does
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def watch():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
    items = []

    def on_call(connection, sender, _path, _interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (given,) = params.unpack()
            # An item may give its object path (its sender is then its service) or a bus name.
            service, path = (sender, given) if given.startswith("/") else (given, "/StatusNotifierItem")
            items.append(f"{service}{path}")
            print(json.dumps({"service": service, "path": path}), flush=True)
            connection.emit_signal(None, "/StatusNotifierWatcher", info.name,
                                   "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
        invocation.return_value(None)

    def on_get(_connection, _sender, _path, _interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    bus.register_object("/StatusNotifierWatcher", info, on_call, on_get, None)
    loop = GLib.MainLoop()

    def on_acquired(*_):
        print(json.dumps({"watching": True}), flush=True)

    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                   Gio.BusNameOwnerFlags.NONE, on_acquired, lambda *_: loop.quit())
    loop.run()


def call(bus, service, path, interface, method, params, reply_type):
    return bus.call_sync(service, path, interface, method, params, GLib.VariantType(reply_type),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def layout_items(node):
    item_id, props, children = node
    entry = {"id": item_id, **{key: value for key, value in props.items()
                               if key in ("label", "enabled", "visible", "type")}}
    entry["children"] = [layout_items(child) for child in children]
    return entry


def menu(service, path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    (props,) = call(bus, service, path, "org.freedesktop.DBus.Properties", "GetAll",
                    GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
    _, root = call(bus, service, props["Menu"], "com.canonical.dbusmenu", "GetLayout",
                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    wanted = ("Id", "Title", "Status", "IconName", "IconThemePath", "Menu", "XAyatanaLabel")
    print(json.dumps({"item": {key: props.get(key) for key in wanted},
                      "menu": layout_items(root)["children"]}))


def click(service, path, item_id):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    menu_path = call(bus, service, path, "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]
    call(bus, service, menu_path, "com.canonical.dbusmenu", "Event",
         GLib.Variant("(isvu)", (int(item_id), "clicked", GLib.Variant("i", 0), 0)), "()")
    print(json.dumps({"clicked": int(item_id)}))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    {"watch": watch, "menu": menu, "click": click}[command](*args)

#!/usr/bin/python3
"""A Secret Service on a test's session bus that never gives a secret.

  secret-service-stand-in.py silent     takes every call and never answers it, as a service
                                        waiting on a prompt nobody sees
  secret-service-stand-in.py refusing   answers every call, and every prompt it asks for is
                                        dismissed, as when the user cancels the keyring's prompt

It prints "ready" once it owns the name. Each call it takes is written to standard error.
"""
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.secrets"
SERVICE_PATH = "/org/freedesktop/secrets"
PROMPT_PATH = "/org/freedesktop/secrets/prompt/p1"
LOCKED_COLLECTION = "/org/freedesktop/secrets/collection/login"

INTERFACES = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/>
      <arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/>
      <arg name="result" type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="alias" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt">
      <arg name="window-id" type="s" direction="in"/>
    </method>
    <method name="Dismiss"/>
    <signal name="Completed">
      <arg name="dismissed" type="b"/>
      <arg name="result" type="v"/>
    </signal>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete">
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="results" type="ao" direction="out"/>
    </method>
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/>
      <arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
</node>
""")

mode = sys.argv[1] if len(sys.argv) > 1 else "silent"
if mode not in ("silent", "refusing"):
    sys.exit(f"unknown mode {mode}")
# Calls never answered stay referenced here, so that the bus sees no reply and no error.
unanswered = []
# What the prompt asked for last gives back when dismissed: nothing of the type it promised.
dismissed_result = [GLib.Variant("ao", [])]


def log(text):
    print(text, file=sys.stderr, flush=True)


def answer_refusing(connection, interface, method, parameters, invocation):
    if method == "OpenSession" and parameters[0] != "plain":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "plain only")
    elif method == "OpenSession":
        invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""),
                                                      "/org/freedesktop/secrets/session/s1")))
    elif method == "ReadAlias":
        # The default collection is there, and locked: storing in it needs an unlock.
        invocation.return_value(GLib.Variant("(o)", (LOCKED_COLLECTION,)))
    elif method == "SearchItems" and interface == "org.freedesktop.Secret.Service":
        invocation.return_value(GLib.Variant(
            "(aoao)", ([], [LOCKED_COLLECTION + "/item1"])))
    elif method == "SearchItems":
        invocation.return_value(GLib.Variant("(ao)", ([],)))
    elif method == "Unlock":
        dismissed_result[0] = GLib.Variant("ao", [])
        invocation.return_value(GLib.Variant("(aoo)", ([], PROMPT_PATH)))
    elif method == "CreateCollection":
        dismissed_result[0] = GLib.Variant("o", "/")
        invocation.return_value(GLib.Variant("(oo)", ("/", PROMPT_PATH)))
    elif method == "Prompt":
        invocation.return_value(None)
        connection.emit_signal(None, PROMPT_PATH, "org.freedesktop.Secret.Prompt", "Completed",
                               GLib.Variant("(bv)", (True, dismissed_result[0])))
    elif method == "Dismiss":
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", method)


def on_call(connection, sender, path, interface, method, parameters, invocation):
    log(f"{interface}.{method} {path}")
    if mode == "silent":
        unanswered.append(invocation)
    else:
        answer_refusing(connection, interface, method, parameters, invocation)


def on_get_property(connection, sender, path, interface, name):
    log(f"get {interface}.{name} {path}")
    if name in ("Collections", "Items"):
        return GLib.Variant("ao", [LOCKED_COLLECTION] if name == "Collections" else [])
    if name == "Locked":
        return GLib.Variant("b", True)
    if name == "Label":
        return GLib.Variant("s", "Login")
    return GLib.Variant("t", 0)


def on_bus(connection, name):
    for path in (SERVICE_PATH, PROMPT_PATH, LOCKED_COLLECTION):
        for info in INTERFACES.interfaces:
            connection.register_object(path, info, on_call, on_get_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus,
                 lambda *_: print("ready", flush=True), lambda *_: loop.quit())
loop.run()

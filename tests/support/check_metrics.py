#!/usr/bin/python3
"""Checks a Prometheus text exposition (version 0.0.4) read from standard input.

Strict checks of our own first (the line grammar, HELP and TYPE before a family's samples, no
family or series twice, counters ending in _total, histograms cumulative and ending in +Inf
equal to _count), then the text goes through prometheus_client's own parser. Prints the
samples as JSON ({"samples": [[name, {labels}, value], ...], "types": {family: type}}) and
exits 0, or prints the first fault and exits 1.
"""
import json
import math
import re
import sys

from prometheus_client.parser import text_string_to_metric_families

NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
LABEL = r"[a-zA-Z_][a-zA-Z0-9_]*"
VALUE = r'(?:[^"\\\n]|\\[\\"n])*'
NUMBER = r"[+-]?(?:Inf|NaN|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)"
HELP_RE = re.compile(rf"^# HELP ({NAME}) (.*)$")
TYPE_RE = re.compile(rf"^# TYPE ({NAME}) (counter|gauge|histogram|summary|untyped)$")
SAMPLE_RE = re.compile(rf"^({NAME})(?:\{{((?:{LABEL}=\"{VALUE}\")(?:,{LABEL}=\"{VALUE}\")*)?\}})? ({NUMBER})$")
PAIR_RE = re.compile(rf"({LABEL})=\"({VALUE})\"")
SUFFIXES = {"histogram": ("_bucket", "_sum", "_count"), "summary": ("_sum", "_count", "")}


class Fault(Exception):
    pass


def unescape(value):
    return re.sub(r"\\(.)", lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), value)


def number(text):
    return float(text.replace("Inf", "inf"))


def family_of(name, family, typ):
    if name == family and typ not in ("histogram",):
        return True
    return any(name == family + s for s in SUFFIXES.get(typ, ()))


def check(text):
    if not text.endswith("\n"):
        raise Fault("the text does not end with a line feed")
    families, samples, series = {}, [], set()
    current = None  # (name, type)
    helped = None
    for number_, line in enumerate(text.split("\n")[:-1], 1):
        where = f"line {number_}: {line!r}"
        if m := HELP_RE.match(line):
            if m.group(1) in families or helped == m.group(1):
                raise Fault(f"{where}: family described twice")
            if not re.fullmatch(r"(?:[^\\\n]|\\[\\n])*", m.group(2)):
                raise Fault(f"{where}: bad escape in help text")
            helped, current = m.group(1), None
        elif m := TYPE_RE.match(line):
            name, typ = m.groups()
            if name in families:
                raise Fault(f"{where}: TYPE given twice")
            if helped != name:
                raise Fault(f"{where}: TYPE without its HELP line just before")
            if typ == "counter" and not name.endswith("_total"):
                raise Fault(f"{where}: counter name without _total")
            families[name] = typ
            current = (name, typ)
        elif m := SAMPLE_RE.match(line):
            name, labels_text, value = m.groups()
            if not current or not family_of(name, *current):
                raise Fault(f"{where}: sample outside its family's TYPE")
            labels = {}
            for label, raw in PAIR_RE.findall(labels_text or ""):
                if label in labels:
                    raise Fault(f"{where}: label {label} twice")
                labels[label] = unescape(raw)
            key = (name, tuple(sorted(labels.items())))
            if key in series:
                raise Fault(f"{where}: series given twice")
            series.add(key)
            samples.append((name, labels, number(value), current))
        else:
            raise Fault(f"{where}: not a comment or sample line")
    check_histograms(samples)
    return families, samples


def check_histograms(samples):
    groups = {}
    for name, labels, value, (family, typ) in samples:
        if typ != "histogram":
            continue
        rest = tuple(sorted((k, v) for k, v in labels.items() if k != "le"))
        g = groups.setdefault((family, rest), {"buckets": [], "sum": None, "count": None})
        if name == family + "_bucket":
            if "le" not in labels:
                raise Fault(f"{family}{dict(rest)}: bucket without le")
            g["buckets"].append((number(labels["le"]), value))
        elif name == family + "_sum":
            g["sum"] = value
        else:
            g["count"] = value
    for (family, rest), g in groups.items():
        what = f"{family}{dict(rest)}"
        bounds = [b for b, _ in g["buckets"]]
        if not bounds or bounds != sorted(bounds) or len(set(bounds)) != len(bounds):
            raise Fault(f"{what}: buckets missing or out of order")
        if bounds[-1] != math.inf:
            raise Fault(f"{what}: last bucket is not +Inf")
        counts = [c for _, c in g["buckets"]]
        if any(b < a for a, b in zip(counts, counts[1:])):
            raise Fault(f"{what}: buckets not cumulative")
        if g["count"] is None or g["sum"] is None or counts[-1] != g["count"]:
            raise Fault(f"{what}: +Inf bucket differs from _count, or _sum/_count missing")


def main():
    text = sys.stdin.read()
    try:
        families, samples = check(text)
        parsed = list(text_string_to_metric_families(text))
        theirs = sorted((s.name, sorted(s.labels.items()), s.value) for f in parsed for s in f.samples)
        ours = sorted((n, sorted(l.items()), v) for n, l, v, _ in samples)
        if theirs != ours or any(f.type == "unknown" for f in parsed):
            raise Fault(f"prometheus_client reads the text differently: {theirs} != {ours}")
    except Fault as fault:
        print(fault, file=sys.stderr)
        return 1
    except Exception as error:  # the real parser refused it
        print(f"prometheus_client: {error!r}", file=sys.stderr)
        return 1
    out = {"samples": [[n, l, v] for n, l, v, _ in samples], "types": families}
    json.dump(out, sys.stdout, allow_nan=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Runs the root README's database recipe on real layers and checks its pairs.

    database_recipe_test.py TESSARY README LAYERS

The recipe is read from the README itself: its files (the blocks that start
with `-- NAME.sql` or `# NAME.py`) are written out, and its shell blocks run
as they stand, in SQLite and in a PostgreSQL server of the test's own, on
each pair of layers of PAIRS that fetch_layers.py wrote into LAYERS. Each
database's candidates must be those of a plain sweep over the ranges, and
the pairs it finds those of an exact join of every pair of features, made
apart from the covers and the databases; the figures of each pair are
printed.
"""
import csv
import glob
import os
import re
import runpy
import shutil
import subprocess
import sys
import tempfile
import time
import types

SECTION = "### Joining two layers in a database"
# Each layer with one it lies in or meets: (a, b) of the recipe.
PAIRS = (("counties", "states"), ("lakes", "counties"))
FILE_LINE = re.compile(r"^(?:--|#) ([\w.]+\.(?:sql|py))\b")
# A blank line before a file's first line ends what comes before it.
FILE_START = re.compile(r"\n\n(?=(?:--|#) [\w.]+\.(?:sql|py)\b)")
SHELL_BLOCKS = ("tessary", "sqlite3", "psql")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def section_blocks(readme):
    """The indented code blocks of the recipe's section, without their indent."""
    with open(readme) as file:
        lines = file.read().split("\n")
    check(SECTION in lines, f"{readme}: no section {SECTION!r}")
    start = lines.index(SECTION) + 1
    end = next((n for n in range(start, len(lines)) if lines[n].startswith("#")), len(lines))
    blocks, block = [], []
    for line in lines[start:end] + [""]:
        if line.startswith("    ") or (block and not line):
            block.append(line[4:])
        elif block:
            blocks.append("\n".join(block).strip("\n") + "\n")
            block = []
    return blocks


def recipe_of(readme):
    """The recipe's files by name and its shell blocks by their first command."""
    files, shell = {}, {}
    for block in section_blocks(readme):
        for part in FILE_START.split(block):
            part = part.rstrip("\n") + "\n"
            named = FILE_LINE.match(part)
            if named:
                files[named.group(1)] = part
            else:
                shell.setdefault(part.split()[0], []).append(part)
    for command in SHELL_BLOCKS:
        check(len(shell.get(command, [])) == 1, f"the recipe has not one {command} block")
    check(set(shell) == set(SHELL_BLOCKS), f"the recipe's blocks start with {sorted(shell)}")
    check({"tables.sql", "join.sql", "refine.py"} <= set(files),
          f"the recipe's files are {sorted(files)}")
    return files, {command: blocks[0] for command, blocks in shell.items()}


def run(command, folder, env):
    result = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True,
                            timeout=120)
    check(result.returncode == 0,
          f"{command!r} ended with status {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def run_block(block, folder, env):
    """Runs a shell block of the recipe; returns its time in seconds."""
    started = time.monotonic()
    run(["bash", "-euo", "pipefail", "-c", block], folder, env)
    return time.monotonic() - started


def pairs_in(text):
    return {tuple(row) for row in csv.reader(text.splitlines())}


def read_pairs(path):
    with open(path) as file:
        return pairs_in(file.read())


def postgres_bin():
    folders = glob.glob("/usr/lib/postgresql/*/bin")
    check(folders, "no PostgreSQL server in /usr/lib/postgresql")
    return max(folders, key=lambda path: int(path.split("/")[-2].split(".")[0]))


# Stops the server and removes its folder once its standard input ends: when
# the test closes it, or when the test dies, however it dies. Its standard
# output ends when it is done.
CLEANER = """
import shutil, subprocess, sys
sys.stdin.read()
subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
shutil.rmtree(sys.argv[1], ignore_errors=True)
"""


class PostgresServer:
    """A server of the test's own, its data and its socket in a private folder
    and no TCP port, run as the user postgres when the test runs as root, and
    stopped, its folder removed, by a cleaner out of the test's process tree."""

    def __init__(self, env):
        self.env = env

    def __enter__(self):
        self.bin = postgres_bin()
        self.folder = tempfile.mkdtemp(prefix="tessary-postgres-")
        self.user = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        data = os.path.join(self.folder, "data")
        self.cleaner = subprocess.Popen(
            ["setsid", "-f", sys.executable, "-c", CLEANER, self.folder, *self.user,
             os.path.join(self.bin, "pg_ctl"), "-D", data, "-m", "immediate", "stop"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            if self.user:
                shutil.chown(self.folder, "postgres", "postgres")
            self.server("initdb", "-D", data, "-U", "postgres", "--auth=trust", "--no-sync", "-E",
                        "UTF8", "--locale=C")
            self.server("pg_ctl", "-D", data, "-l", os.path.join(self.folder, "log"), "-w", "-o",
                        f"-c listen_addresses='' -k {self.folder} -c fsync=off", "start")
        except BaseException:
            self.__exit__()
            raise
        env = {key: value for key, value in self.env.items() if not key.startswith("PG")}
        env.update(PGHOST=self.folder, PGUSER="postgres", PGDATABASE="postgres",
                   PSQLRC=os.devnull)
        return env

    def server(self, program, *arguments):
        run(self.user + [os.path.join(self.bin, program), *arguments], self.folder, None)

    def __exit__(self, *exception):
        self.cleaner.stdin.close()
        self.cleaner.stdout.read()
        self.cleaner.wait()


def load_module(path):
    """The script at path as a module, its `__main__` part not run."""
    return types.SimpleNamespace(**runpy.run_path(path))


def boxes_meet(a, b):
    ax0, ay0, ax1, ay1 = a
    bx0, by0, bx1, by1 = b
    return ax0 <= bx1 and bx0 <= ax1 and ay0 <= by1 and by0 <= ay1


def exact_pairs(refine, path_a, path_b):
    """Every pair of features whose boxes meet, by the recipe's exact test;
    the test checked against the area of the intersection, which GEOS's
    overlay computes apart from its relate."""
    layer_a, layer_b = refine.features(path_a), refine.features(path_b)
    boxes_b = [(b, geometry.bounds, geometry) for b, geometry in layer_b.items()]
    pairs = set()
    for a, geometry_a in layer_a.items():
        box_a = geometry_a.bounds
        for b, box_b, geometry_b in boxes_b:
            if not boxes_meet(box_a, box_b):
                continue
            shared = refine.share_area(geometry_a, geometry_b)
            area = geometry_a.intersection(geometry_b).area
            check(shared == (area > 0),
                  f"{a} and {b}: share_area says {shared}, the intersection's area is {area}")
            if shared:
                pairs.add((a, b))
    return layer_a, layer_b, pairs


def read_ranges(path):
    """The (first, last + 1, feature, flag) of each row of a csv-ranges table."""
    with open(path, newline="") as file:
        rows = list(csv.reader(file))[1:]
    return [(int(first), int(last) + 1, feature, flag) for feature, first, last, flag in rows]


def overlapping_pairs(ranges_a, ranges_b):
    """The candidate pairs of two tables with their sure flags, by a sweep over
    the ends of the ranges: each range met by every range of the other table
    open where it opens."""
    # At one position a range ends (0) before another opens (1).
    events = sorted((position, opens, side, n)
                    for side, ranges in enumerate((ranges_a, ranges_b))
                    for n, (first, end, _, _) in enumerate(ranges)
                    for position, opens in ((first, 1), (end, 0)))
    open_ranges, sure = (set(), set()), {}
    for _, opens, side, n in events:
        if not opens:
            open_ranges[side].discard(n)
            continue
        open_ranges[side].add(n)
        for other in open_ranges[1 - side]:
            x, y = (n, other) if side == 0 else (other, n)
            (_, _, a, flag_a), (_, _, b, flag_b) = ranges_a[x], ranges_b[y]
            sure[a, b] = sure.get((a, b), False) or "inside" in (flag_a, flag_b)
    return {(a, b, str(int(flag))) for (a, b), flag in sure.items()}


def check_database(name, candidates, plain, sure, refined, exact):
    """The recipe's claims, on one database's tables and files."""
    pairs = {(a, b) for a, b, _ in candidates}
    check(len(pairs) == len(candidates), f"{name}: a pair twice in the candidates")
    check(candidates == plain, f"{name}: the candidates are not those of the ranges: "
          f"{sorted(candidates ^ plain)[:5]}")
    check(sure == {(a, b) for a, b, flag in candidates if flag == "1"},
          f"{name}: sure.csv is not the sure candidates")
    check(refined <= pairs - sure, f"{name}: refined.csv holds pairs that are not to refine")
    check(not exact - pairs, f"{name}: pairs sharing area are no candidates: "
          f"{sorted(exact - pairs)[:5]}")
    check(not sure - exact, f"{name}: sure pairs share no area: {sorted(sure - exact)[:5]}")
    check(sure | refined == exact, f"{name}: the pairs found are not the exact join: "
          f"{len(sure | refined)} found, {len(exact)} exact")


def recipe_folder(layers, pair, files):
    """A fresh folder with the recipe's files and the pair's layers as a and b."""
    folder = os.path.join(layers, "recipe", "-in-".join(pair))
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as file:
            file.write(text)
    for layer, name in zip(pair, ("a", "b")):
        shutil.copy(os.path.join(layers, layer + ".geojson"), os.path.join(folder, name + ".geojson"))
    return folder


def found_pairs(query, folder, env):
    """The candidate table (by QUERY + SQL) and the recipe's two files of pairs."""
    return (pairs_in(run(query + ["SELECT a, b, sure FROM candidate"], folder, env)),
            read_pairs(os.path.join(folder, "sure.csv")),
            read_pairs(os.path.join(folder, "refined.csv")))


def check_pair(pair, layers, files, shell, env, postgres_env):
    """Runs the recipe on the pair of layers, in both databases, and checks it."""
    folder = recipe_folder(layers, pair, files)
    times = {"cover": run_block(shell["tessary"], folder, env)}
    found = {}
    times["SQLite"] = run_block(shell["sqlite3"], folder, env)
    found["SQLite"] = found_pairs(["sqlite3", "-csv", "join.db"], folder, env)
    database = "_".join(pair)
    run(["psql", "-c", f"CREATE DATABASE {database}"], folder, postgres_env)
    postgres_env = dict(postgres_env, PGDATABASE=database)
    times["PostgreSQL"] = run_block(shell["psql"], folder, postgres_env)
    found["PostgreSQL"] = found_pairs(["psql", "--csv", "-t", "-c"], folder, postgres_env)

    started = time.monotonic()
    ranges = [read_ranges(os.path.join(folder, name + ".csv")) for name in ("a", "b")]
    plain = overlapping_pairs(*ranges)
    times["sweep"] = time.monotonic() - started
    started = time.monotonic()
    layer_a, layer_b, exact = exact_pairs(load_module(os.path.join(folder, "refine.py")),
                                          *(os.path.join(folder, n + ".geojson") for n in "ab"))
    times["exact join"] = time.monotonic() - started

    check(found["SQLite"] == found["PostgreSQL"], "SQLite and PostgreSQL find different pairs")
    for name, (candidates, sure, refined) in found.items():
        check_database(f"{pair[0]} in {pair[1]}, {name}", candidates, plain, sure, refined, exact)
    candidates, sure, refined = found["SQLite"]
    check(sure and refined and len(candidates) > len(exact),
          f"{pair[0]} in {pair[1]}: not sure, refined and rejected pairs each")

    print(f"{pair[0]} in {pair[1]}: {len(layer_a)} and {len(layer_b)} features, "
          f"{len(ranges[0])} and {len(ranges[1])} ranges; {len(candidates)} candidate pairs, "
          f"{len(sure)} sure, {len(candidates) - len(sure)} refined, of which {len(refined)} "
          f"share area; {len(exact)} pairs in the exact join")
    print("    time: " + ", ".join(f"{step} {seconds:.2f} s" for step, seconds in times.items()))


def main():
    tessary, readme, layers = map(os.path.abspath, sys.argv[1:])
    files, shell = recipe_of(readme)
    env = dict(os.environ, PATH=os.pathsep.join([os.path.dirname(tessary), "/usr/bin", "/bin"]))
    with PostgresServer(env) as postgres_env:
        for pair in PAIRS:
            check_pair(pair, layers, files, shell, env, postgres_env)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        sys.exit(f"database recipe: {failure}")

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Pulmek</name>
    <message>
        <source>HTML files (*.htm)</source>
        <translation>HTML-Dateien (*.htm)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>Variables: </source>
        <translation>Variablen: </translation>
    </message>
    <message>
        <source>Fields: %1, each with filters if need be: ${title|md}; filters: %2</source>
        <translation>Felder: %1, jedes bei Bedarf mit Filtern: ${title|md}; Filter: %2</translation>
    </message>
    <message>
        <source>Right-click the editor (or press the menu key) to insert one.</source>
        <translation>Mit der rechten Maustaste in den Editor klicken (oder die Menütaste drücken), um eines einzufügen.</translation>
    </message>
    <message>
        <source>Open a bookmarks file</source>
        <translation>Eine Lesezeichendatei öffnen</translation>
    </message>
    <message>
        <source>Bookmarks files (%1)</source>
        <translation>Lesezeichendateien (%1)</translation>
    </message>
    <message>
        <source>Browse for Folder</source>
        <translation>Ordner suchen</translation>
    </message>
    <message>
        <source>&amp;Generate</source>
        <translation>&amp;Erzeugen</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Save as</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Select a Favorites (bookmarks) directory to read from</source>
        <translation>Einen Favoriten-(Lesezeichen-)Ordner zum Lesen wählen</translation>
    </message>
    <message>
        <source>Common Settings</source>
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Kopf</translation>
    </message>
    <message>
        <source>Footer</source>
        <translation>Fuß</translation>
    </message>
    <message>
        <source>Folder Header</source>
        <translation>Ordnerkopf</translation>
    </message>
    <message>
        <source>Folder Footer</source>
        <translation>Ordnerfuß</translation>
    </message>
    <message>
        <source>Url Data</source>
        <translation>URL-Daten</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Open in browser</source>
        <translation>Im Browser öffnen</translation>
    </message>
    <message>
        <source>Encode special characters</source>
        <translation>Sonderzeichen kodieren</translation>
    </message>
    <message>
        <source>Unix line breaks (LF)</source>
        <translation>Unix-Zeilenumbrüche (LF)</translation>
    </message>
    <message>
        <source>Add a new scheme</source>
        <translation>Neues Schema</translation>
    </message>
    <message>
        <source>Save current scheme</source>
        <translation>Schema speichern</translation>
    </message>
    <message>
        <source>Delete scheme</source>
        <translation>Schema löschen</translation>
    </message>
    <message>
        <source>Add another source</source>
        <translation>Weitere Quelle hinzufügen</translation>
    </message>
    <message>
        <source>Remove the extra sources</source>
        <translation>Die weiteren Quellen entfernen</translation>
    </message>
    <message>
        <source>The sources of this page</source>
        <translation>Die Quellen dieser Seite</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>%1 entfernen</translation>
    </message>
    <message>
        <source>A folder of shortcut files...</source>
        <translation>Ein Ordner mit Verknüpfungsdateien...</translation>
    </message>
    <message>
        <source>A bookmarks file...</source>
        <translation>Eine Lesezeichendatei...</translation>
    </message>
    <message>
        <source>Found on this computer</source>
        <translation>Auf diesem Computer gefunden</translation>
    </message>
    <message>
        <source>%1: the page was saved to %2</source>
        <translation>%1: die Seite wurde unter %2 gespeichert</translation>
    </message>
    <message>
        <source>Generate to see the changes</source>
        <translation>Erzeugen, um die Änderungen zu sehen</translation>
    </message>
    <message>
        <source>No program was found to open %1</source>
        <translation>Es wurde kein Programm gefunden, um %1 zu öffnen</translation>
    </message>
    <message>
        <source>Insert placeholder</source>
        <translation>Platzhalter einfügen</translation>
    </message>
    <message>
        <source>Fields (add |html, |md, |csv... for the page&apos;s format)</source>
        <translation>Felder (|html, |md, |csv... für das Format der Seite anhängen)</translation>
    </message>
    <message>
        <source>%1: all five templates are empty, and so is the page: edit them or choose a scheme</source>
        <translation>%1: alle fünf Vorlagen sind leer, also auch die Seite: Vorlagen bearbeiten oder ein Schema wählen</translation>
    </message>
    <message>
        <source>%1: %2 bookmarks in %3 folders, %4 s</source>
        <translation>%1: %2 Lesezeichen in %3 Ordnern, %4 s</translation>
    </message>
    <message>
        <source>, 1 part could not be read</source>
        <translation>, 1 Teil konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>, %1 parts could not be read</source>
        <translation>, %1 Teile konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No folder for the preview: %1</source>
        <translation>Kein Ordner für die Vorschau: %1</translation>
    </message>
    <message>
        <source>The preview cannot be written to %1: %2</source>
        <translation>Die Vorschau kann nicht nach %1 geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot write to %1</source>
        <translation>nach %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>it is larger than %1 MiB and was not read whole</source>
        <translation>sie ist größer als %1 MiB und wurde nicht ganz gelesen</translation>
    </message>
    <message>
        <source>in %1 (%2, line %3)</source>
        <translation>in %1 (%2, Zeile %3)</translation>
    </message>
    <message>
        <source>unknown filter |%1 %2</source>
        <translation>unbekannter Filter |%1 %2</translation>
    </message>
    <message>
        <source>filter |%1 does not fit %2 %3</source>
        <translation>Filter |%1 passt nicht zu %2 %3</translation>
    </message>
    <message>
        <source>other filters</source>
        <translation>anderen Filtern</translation>
    </message>
    <message>
        <source>the field %1</source>
        <translation>dem Feld %1</translation>
    </message>
    <message>
        <source>filter |%1 does not fit the filters behind it %2</source>
        <translation>Filter |%1 passt nicht zu den Filtern dahinter %2</translation>
    </message>
    <message>
        <source>a time made text already</source>
        <translation>einer schon zu Text gemachten Zeit</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>A part of the source could not be read; the page was made without it:</source>
        <translation>Ein Teil der Quelle konnte nicht gelesen werden; die Seite wurde ohne ihn erzeugt:</translation>
    </message>
    <message>
        <source>%1 parts of the source could not be read; the page was made without them:</source>
        <translation>%1 Teile der Quelle konnten nicht gelesen werden; die Seite wurde ohne sie erzeugt:</translation>
    </message>
    <message>
        <source>No folder chosen: select a Favorites (bookmarks) directory first</source>
        <translation>Kein Ordner gewählt: zuerst einen Favoriten-(Lesezeichen-)Ordner wählen</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Datei %1 kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Stream-Write-Fehler</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; cannot be a scheme&apos;s name: it may not hold &quot;]&quot;, begin with &quot;[&quot;, or hold a line break or another control character</source>
        <translation>Der Name &quot;%1&quot; kann kein Schemaname sein: er darf kein &quot;]&quot; enthalten, nicht mit &quot;[&quot; beginnen und keinen Zeilenumbruch und kein anderes Steuerzeichen enthalten</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; is taken by the settings file&apos;s own section [%2]</source>
        <translation>Der Name &quot;%1&quot; gehört dem eigenen Abschnitt [%2] der Einstellungsdatei</translation>
    </message>
    <message>
        <source>Input dialog</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Name for the new scheme</source>
        <translation>Name des neuen Schemas</translation>
    </message>
    <message>
        <source>Application name expected to end with .exe</source>
        <translation>Der Programmname sollte auf .exe enden</translation>
    </message>
    <message>
        <source>The settings of scheme &quot;%1&quot; cannot be saved: no section of the settings file can hold that name. Add a new scheme to keep them</source>
        <translation>Die Einstellungen des Schemas &quot;%1&quot; können nicht gespeichert werden: kein Abschnitt der Einstellungsdatei kann diesen Namen tragen. Ein neues Schema hinzufügen, um sie zu behalten</translation>
    </message>
    <message>
        <source>The bookmarks file %1 cannot be read: %2</source>
        <translation>Die Lesezeichendatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>it is no folder and no bookmarks file of a kind known (%1)</source>
        <translation>sie ist kein Ordner und keine Lesezeichendatei einer bekannten Art (%1)</translation>
    </message>
    <message>
        <source>it is larger than %1 MiB</source>
        <translation>sie ist größer als %1 MiB</translation>
    </message>
    <message>
        <source>its folders are nested deeper than %1 levels</source>
        <translation>ihre Ordner sind tiefer als %1 Ebenen verschachtelt</translation>
    </message>
    <message>
        <source>icons could not be read from %1: %2</source>
        <translation>Symbole konnten nicht aus %1 gelesen werden: %2</translation>
    </message>
    <message>
        <source>it is no JSON object</source>
        <translation>sie ist kein JSON-Objekt</translation>
    </message>
    <message>
        <source>its &quot;roots&quot; is not an object</source>
        <translation>ihr &quot;roots&quot; ist kein Objekt</translation>
    </message>
    <message>
        <source>a folder holds a child that is not an object</source>
        <translation>ein Ordner enthält ein Kind, das kein Objekt ist</translation>
    </message>
    <message>
        <source>a folder&apos;s children are not an array</source>
        <translation>die Kinder eines Ordners sind kein Array</translation>
    </message>
    <message>
        <source>it is nested deeper than %1 levels</source>
        <translation>sie ist tiefer als %1 Ebenen verschachtelt</translation>
    </message>
    <message>
        <source>it changed while it was read</source>
        <translation>sie hat sich geändert, während sie gelesen wurde</translation>
    </message>
    <message>
        <source>it could not be read to its end</source>
        <translation>sie konnte nicht bis zum Ende gelesen werden</translation>
    </message>
    <message>
        <source>%1 at byte %2</source>
        <translation>%1 bei Byte %2</translation>
    </message>
    <message>
        <source>it has no &quot;roots&quot;</source>
        <translation>sie hat kein &quot;roots&quot;</translation>
    </message>
    <message>
        <source>it is no Firefox bookmarks database</source>
        <translation>sie ist keine Firefox-Lesezeichendatenbank</translation>
    </message>
    <message>
        <source>it cannot be read (%1)</source>
        <translation>sie kann nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>none of Firefox&apos;s bookmark roots can be found in it</source>
        <translation>keine der Lesezeichenwurzeln von Firefox ist darin zu finden</translation>
    </message>
    <message>
        <source>The folder %1 cannot be read: %2</source>
        <translation>Der Ordner %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>it is no icon database of the kind expected</source>
        <translation>sie ist keine Symboldatenbank der erwarteten Art</translation>
    </message>
    <message>
        <source>it is damaged (%1)</source>
        <translation>sie ist beschädigt (%1)</translation>
    </message>
    <message>
        <source>its charset &quot;%1&quot; is none a bookmark file can be read in</source>
        <translation>ihr Zeichensatz &quot;%1&quot; ist keiner, in dem eine Lesezeichendatei gelesen werden kann</translation>
    </message>
    <message>
        <source>its charset &quot;%1&quot; is none this system can read</source>
        <translation>ihr Zeichensatz &quot;%1&quot; ist keiner, den dieses System lesen kann</translation>
    </message>
    <message>
        <source>it ends inside a tag</source>
        <translation>sie endet innerhalb eines Tags</translation>
    </message>
    <message>
        <source>it ends before %1</source>
        <translation>sie endet vor %1</translation>
    </message>
    <message>
        <source>a list is closed that was never opened</source>
        <translation>eine Liste wird geschlossen, die nie geöffnet wurde</translation>
    </message>
    <message>
        <source>it ends before its lists are closed; it may be cut short</source>
        <translation>sie endet, bevor ihre Listen geschlossen sind; sie ist vielleicht abgeschnitten</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>the browser keeps it locked for writing; close the browser or try again</source>
        <translation>der Browser hält sie zum Schreiben gesperrt; den Browser schließen oder es erneut versuchen</translation>
    </message>
    <message>
        <source>it cannot be copied to be read: %1</source>
        <translation>sie kann nicht zum Lesen kopiert werden: %1</translation>
    </message>
    <message>
        <source>its journal %1 cannot be copied: %2</source>
        <translation>ihr Journal %1 kann nicht kopiert werden: %2</translation>
    </message>
    <message>
        <source>its write-ahead log %1 cannot be copied: %2</source>
        <translation>ihr Write-Ahead-Log %1 kann nicht kopiert werden: %2</translation>
    </message>
    <message>
        <source>the browser changed it while it was copied, %1 times in a row; close the browser or try again</source>
        <translation>der Browser hat sie während des Kopierens geändert, %1-mal hintereinander; den Browser schließen oder es erneut versuchen</translation>
    </message>
    <message>
        <source>Qt&apos;s SQLite driver is not installed (libqt6sql6-sqlite)</source>
        <translation>Der SQLite-Treiber von Qt ist nicht installiert (libqt6sql6-sqlite)</translation>
    </message>
    <message>
        <source>its elements are nested deeper than %1 levels</source>
        <translation>ihre Elemente sind tiefer als %1 Ebenen verschachtelt</translation>
    </message>
    <message>
        <source>its root element is not &lt;xbel&gt;</source>
        <translation>ihr Wurzelelement ist nicht &lt;xbel&gt;</translation>
    </message>
    <message>
        <source>%1 in line %2, column %3</source>
        <translation>%1 in Zeile %2, Spalte %3</translation>
    </message>
    <message>
        <source>it holds no &lt;xbel&gt; element</source>
        <translation>sie enthält kein &lt;xbel&gt;-Element</translation>
    </message>
    <message>
        <source>pulmek-cli: cannot read %1</source>
        <translation>pulmek-cli: %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 folders, %2 bookmarks: </source>
        <translation>%1 Ordner, %2 Lesezeichen: </translation>
    </message>
    <message>
        <source>cannot read template %1: %2</source>
        <translation>Vorlage %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>cannot read settings file %1: %2</source>
        <translation>Einstellungsdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>not a file</source>
        <translation>keine Datei</translation>
    </message>
    <message>
        <source>pulmek-cli: %1 folders, %2 bookmarks; page written to %3</source>
        <translation>pulmek-cli: %1 Ordner, %2 Lesezeichen; Seite nach %3 geschrieben</translation>
    </message>
    <message>
        <source>pulmek-cli: %1; the last page stays</source>
        <translation>pulmek-cli: %1; die letzte Seite bleibt</translation>
    </message>
    <message>
        <source>cannot watch: %1</source>
        <translation>kann nicht beobachten: %1</translation>
    </message>
    <message>
        <source>the page %1 is one of its own sources (%2): it would be read and replaced</source>
        <translation>die Seite %1 ist eine ihrer eigenen Quellen (%2): sie würde gelesen und ersetzt</translation>
    </message>
    <message>
        <source>no folder to walk: --no-settings needs --base DIR</source>
        <translation>kein Ordner zu durchlaufen: --no-settings braucht --base ORDNER</translation>
    </message>
    <message>
        <source>no scheme &quot;%1&quot; in settings file %2</source>
        <translation>kein Schema &quot;%1&quot; in der Einstellungsdatei %2</translation>
    </message>
    <message>
        <source>no folder to walk: give --base DIR, or a scheme that names one</source>
        <translation>kein Ordner zu durchlaufen: --base ORDNER angeben oder ein Schema, das einen nennt</translation>
    </message>
    <message>
        <source>scheme &quot;%1&quot; of settings file %2 names no folder (its BaseDir is empty): choose one in the window, or give --base DIR</source>
        <translation>Schema &quot;%1&quot; der Einstellungsdatei %2 nennt keinen Ordner (sein BaseDir ist leer): einen im Fenster wählen oder --base ORDNER angeben</translation>
    </message>
    <message>
        <source>pulmek-cli: all five templates are empty: choose a scheme with --scheme or give template files</source>
        <translation>pulmek-cli: alle fünf Vorlagen sind leer: ein Schema mit --scheme wählen oder Vorlagendateien angeben</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>Standardausgabe</translation>
    </message>
    <message>
        <source>%1 folders, %2 bookmarks, %3 without a URL; page written to %4</source>
        <translation>%1 Ordner, %2 Lesezeichen, %3 ohne URL; Seite nach %4 geschrieben</translation>
    </message>
    <message>
        <source>Try &apos;pulmek-cli --help&apos; for more information.</source>
        <translation>»pulmek-cli --help« zeigt mehr.</translation>
    </message>
    <message>
        <source>pulmek-cli: %1 folders are more than the system lets a program watch; looking for changes every %2 seconds instead</source>
        <translation>pulmek-cli: %1 Ordner sind mehr, als das System ein Programm beobachten lässt; stattdessen wird alle %2 Sekunden nach Änderungen gesehen</translation>
    </message>
    <message>
        <source>
(The preview shows the beginning of the page. &quot;Open in browser&quot; shows all of it.)</source>
        <translation>
(Die Vorschau zeigt den Anfang der Seite. &quot;Im Browser öffnen&quot; zeigt sie ganz.)</translation>
    </message>
    <message>
        <source> + %1 more</source>
        <translation> + %1 weitere</translation>
    </message>
    <message>
        <source>the bookmark&apos;s title; in the folder templates the folder&apos;s</source>
        <translation>der Titel des Lesezeichens; in den Ordnervorlagen der des Ordners</translation>
    </message>
    <message>
        <source>the bookmark&apos;s URL, empty when it has none</source>
        <translation>die URL des Lesezeichens, leer, wenn es keine hat</translation>
    </message>
    <message>
        <source>the title of the folder that holds the bookmark (or the folder)</source>
        <translation>der Titel des Ordners, der das Lesezeichen (oder den Ordner) enthält</translation>
    </message>
    <message>
        <source>the folder that holds the bookmark (in the folder templates, the folder itself) below the base, as $path1 but unescaped</source>
        <translation>der Ordner, der das Lesezeichen enthält (in den Ordnervorlagen der Ordner selbst), unterhalb der Basis, wie $path1, aber nicht maskiert</translation>
    </message>
    <message>
        <source>the depth, as $level</source>
        <translation>die Tiefe, wie $level</translation>
    </message>
    <message>
        <source>two spaces for each level above 1, as $indent</source>
        <translation>zwei Leerzeichen für jede Ebene über 1, wie $indent</translation>
    </message>
    <message>
        <source>the bookmark&apos;s icon as a data: URI, as $icon</source>
        <translation>das Symbol des Lesezeichens als data:-URI, wie $icon</translation>
    </message>
    <message>
        <source>the title of the source&apos;s base</source>
        <translation>der Titel der Basis der Quelle</translation>
    </message>
    <message>
        <source>when it was added, where the source says</source>
        <translation>wann es hinzugefügt wurde, wo die Quelle es sagt</translation>
    </message>
    <message>
        <source>when it was last changed, where the source says</source>
        <translation>wann es zuletzt geändert wurde, wo die Quelle es sagt</translation>
    </message>
    <message>
        <source>its tags, comma-separated</source>
        <translation>seine Tags, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>its description</source>
        <translation>seine Beschreibung</translation>
    </message>
    <message>
        <source>its keyword</source>
        <translation>sein Schlüsselwort</translation>
    </message>
    <message>
        <source>&quot;true&quot; for the browser&apos;s toolbar folder, else empty</source>
        <translation>&quot;true&quot; für den Symbolleistenordner des Browsers, sonst leer</translation>
    </message>
    <message>
        <source>escaped for markup, as $title2</source>
        <translation>für Markup maskiert, wie $title2</translation>
    </message>
    <message>
        <source>escaped for XML 1.0 as for markup, tabs and line breaks as references, and what XML cannot hold (control characters, U+FFFE, U+FFFF, a broken surrogate pair) as U+FFFD</source>
        <translation>für XML 1.0 wie für Markup maskiert, Tabulatoren und Zeilenumbrüche als Referenzen, und was XML nicht enthalten kann (Steuerzeichen, U+FFFE, U+FFFF, ein zerbrochenes Surrogatpaar) als U+FFFD</translation>
    </message>
    <message>
        <source>the contents of a JSON string; &lt; &gt; &amp; and U+2028, U+2029 as \u escapes too, so that it may stand in a &lt;script&gt;</source>
        <translation>der Inhalt eines JSON-Strings; auch &lt; &gt; &amp; und U+2028, U+2029 als \u-Escapes, damit er in einem &lt;script&gt; stehen kann</translation>
    </message>
    <message>
        <source>an RFC 4180 field, quoted where it must be</source>
        <translation>ein RFC-4180-Feld, in Anführungszeichen, wo es sein muss</translation>
    </message>
    <message>
        <source>tabs and line breaks as spaces</source>
        <translation>Tabulatoren und Zeilenumbrüche als Leerzeichen</translation>
    </message>
    <message>
        <source>percent-encoded for a URL&apos;s query</source>
        <translation>prozentkodiert für die Query einer URL</translation>
    </message>
    <message>
        <source>a time as ISO 8601 in UTC: 2026-12-16T08:30:00Z</source>
        <translation>eine Zeit als ISO 8601 in UTC: 2026-12-16T08:30:00Z</translation>
    </message>
    <message>
        <source>a time as seconds since 1970</source>
        <translation>eine Zeit als Sekunden seit 1970</translation>
    </message>
    <message>
        <source>an attribute named as the field, its value escaped as by |xml, a blank before it (as in XBEL: added=&quot;2023-11-14T22:13:20Z&quot;), or nothing when the value is empty; last</source>
        <translation>ein Attribut mit dem Namen des Felds, sein Wert maskiert wie mit |xml, ein Leerzeichen davor (wie in XBEL: added=&quot;2023-11-14T22:13:20Z&quot;), oder nichts, wenn der Wert leer ist; als letzter</translation>
    </message>
    <message>
        <source>as a Netscape bookmark file keeps it: an attribute with a blank before it (ADD_DATE=&quot;1700000000&quot;, LAST_MODIFIED, TAGS, SHORTCUTURL, ICON, PERSONAL_TOOLBAR_FOLDER), a note behind &lt;DD&gt;, nothing when it is empty (browsers take an attribute that is there, even empty, for a value); for the level, the heading a folder is written in: 1 for the base, whose &lt;H1&gt; titles the file and whose list is the file&apos;s own, as browsers write it, else 3. Alone, and only for those fields</source>
        <translation>wie eine Netscape-Lesezeichendatei es festhält: ein Attribut mit einem Leerzeichen davor (ADD_DATE=&quot;1700000000&quot;, LAST_MODIFIED, TAGS, SHORTCUTURL, ICON, PERSONAL_TOOLBAR_FOLDER), eine Notiz hinter &lt;DD&gt;, nichts, wenn es leer ist (Browser nehmen ein vorhandenes Attribut, auch ein leeres, als Wert); für die Ebene die Überschrift, in der ein Ordner geschrieben wird: 1 für die Basis, deren &lt;H1&gt; die Datei betitelt und deren Liste die der Datei ist, wie Browser sie schreiben, sonst 3. Allein und nur für diese Felder</translation>
    </message>
    <message>
        <source>
... and %1 more</source>
        <translation>
... und %1 weitere</translation>
    </message>
    <message>
        <source>the URL escaped for markup (&amp; &lt; &gt; &quot; &apos; as entities), for an attribute</source>
        <translation>die URL für Markup maskiert (&amp; &lt; &gt; &quot; &apos; als Entitäten), für ein Attribut</translation>
    </message>
    <message>
        <source>the title escaped for markup (&amp; &lt; &gt; &quot; &apos; as entities), whatever the encode setting</source>
        <translation>der Titel für Markup maskiert (&amp; &lt; &gt; &quot; &apos; als Entitäten), wie auch immer die Kodierung eingestellt ist</translation>
    </message>
    <message>
        <source>the depth: the base is 1, its folders 2, a bookmark one more than its folder</source>
        <translation>die Tiefe: die Basis ist 1, ihre Ordner 2, ein Lesezeichen eins mehr als sein Ordner</translation>
    </message>
    <message>
        <source>two spaces for each level above 1</source>
        <translation>zwei Leerzeichen für jede Ebene über 1</translation>
    </message>
    <message>
        <source>the bookmark&apos;s icon as a data: URI, empty when there is none</source>
        <translation>das Symbol des Lesezeichens als data:-URI, leer, wenn es keines gibt</translation>
    </message>
    <message>
        <source>the folder that holds the bookmark, as walked</source>
        <translation>der Ordner, der das Lesezeichen enthält, wie durchlaufen</translation>
    </message>
    <message>
        <source>that folder below the base, escaped</source>
        <translation>dieser Ordner unterhalb der Basis, maskiert</translation>
    </message>
    <message>
        <source>$path1 with / turned into spaces</source>
        <translation>$path1 mit / als Leerzeichen</translation>
    </message>
    <message>
        <source>the URL, ??? when there is none</source>
        <translation>die URL, ???, wenn es keine gibt</translation>
    </message>
    <message>
        <source>the folder&apos;s name or the bookmark&apos;s title</source>
        <translation>der Name des Ordners oder der Titel des Lesezeichens</translation>
    </message>
    <message>
        <source>$title0 escaped</source>
        <translation>$title0 maskiert</translation>
    </message>
    <message>
        <source>today&apos;s day of the month</source>
        <translation>der heutige Tag des Monats</translation>
    </message>
    <message>
        <source>today&apos;s month</source>
        <translation>der heutige Monat</translation>
    </message>
    <message>
        <source>today&apos;s year</source>
        <translation>das heutige Jahr</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>option &apos;--base&apos; needs a folder; &apos;&apos; would be the whole disk</source>
        <translation>Option &apos;--base&apos; braucht einen Ordner; &apos;&apos; wäre die ganze Platte</translation>
    </message>
    <message>
        <source>invalid line break &apos;%1&apos;, expected crlf or lf</source>
        <translation>ungültiger Zeilenumbruch &apos;%1&apos;, erwartet: crlf oder lf</translation>
    </message>
    <message>
        <source>invalid date &apos;%1&apos;, expected YYYY-MM-DD</source>
        <translation>ungültiges Datum &apos;%1&apos;, erwartet: JJJJ-MM-TT</translation>
    </message>
    <message>
        <source>option &apos;--output&apos; needs a file name</source>
        <translation>Option &apos;--output&apos; braucht einen Dateinamen</translation>
    </message>
    <message>
        <source>option &apos;--watch&apos; needs &apos;-o FILE&apos;: the page is replaced on each change</source>
        <translation>Option &apos;--watch&apos; braucht &apos;-o DATEI&apos;: die Seite wird bei jeder Änderung ersetzt</translation>
    </message>
    <message>
        <source>Chooses the folder, bookmarks file or browser profile to read; its menu adds and removes further sources</source>
        <translation>Wählt den Ordner, die Lesezeichendatei oder das Browserprofil zum Lesen; sein Menü fügt weitere Quellen hinzu und entfernt sie</translation>
    </message>
    <message>
        <source>The sources of the page, and what the last run made</source>
        <translation>Die Quellen der Seite und was der letzte Lauf erzeugt hat</translation>
    </message>
    <message>
        <source>Settings and templates</source>
        <translation>Einstellungen und Vorlagen</translation>
    </message>
    <message>
        <source>The scheme&apos;s settings, the five templates and the preview, one page each (Ctrl+Tab goes to the next)</source>
        <translation>Die Einstellungen des Schemas, die fünf Vorlagen und die Vorschau, je eine Seite (Strg+Tab geht zur nächsten)</translation>
    </message>
    <message>
        <source>Header template</source>
        <translation>Kopfvorlage</translation>
    </message>
    <message>
        <source>Written once at the top of the page</source>
        <translation>Wird einmal oben auf die Seite geschrieben</translation>
    </message>
    <message>
        <source>Footer template</source>
        <translation>Fußvorlage</translation>
    </message>
    <message>
        <source>Written once at the end of the page</source>
        <translation>Wird einmal am Ende der Seite geschrieben</translation>
    </message>
    <message>
        <source>Folder header template</source>
        <translation>Ordnerkopfvorlage</translation>
    </message>
    <message>
        <source>Written before the bookmarks of each folder</source>
        <translation>Wird vor die Lesezeichen jedes Ordners geschrieben</translation>
    </message>
    <message>
        <source>Folder footer template</source>
        <translation>Ordnerfußvorlage</translation>
    </message>
    <message>
        <source>Written after the bookmarks and subfolders of each folder</source>
        <translation>Wird nach den Lesezeichen und Unterordnern jedes Ordners geschrieben</translation>
    </message>
    <message>
        <source>Url data template</source>
        <translation>URL-Daten-Vorlage</translation>
    </message>
    <message>
        <source>Written for each bookmark</source>
        <translation>Wird für jedes Lesezeichen geschrieben</translation>
    </message>
    <message>
        <source>The placeholders the folder header template knows</source>
        <translation>Die Platzhalter, die die Ordnerkopfvorlage kennt</translation>
    </message>
    <message>
        <source>The placeholders the url data template knows</source>
        <translation>Die Platzhalter, die die URL-Daten-Vorlage kennt</translation>
    </message>
    <message>
        <source>The placeholders the folder footer template knows</source>
        <translation>Die Platzhalter, die die Ordnerfußvorlage kennt</translation>
    </message>
    <message>
        <source>The placeholders the header template knows</source>
        <translation>Die Platzhalter, die die Kopfvorlage kennt</translation>
    </message>
    <message>
        <source>The placeholders the footer template knows</source>
        <translation>Die Platzhalter, die die Fußvorlage kennt</translation>
    </message>
    <message>
        <source>Escapes the characters of titles and paths that HTML gives as entities</source>
        <translation>Maskiert die Zeichen von Titeln und Pfaden, die HTML als Entitäten schreibt</translation>
    </message>
    <message>
        <source>Ends the page&apos;s lines with LF alone instead of CR LF</source>
        <translation>Beendet die Zeilen der Seite mit LF allein statt mit CR LF</translation>
    </message>
    <message>
        <source>The scheme now in use</source>
        <translation>Das Schema, das gerade gilt</translation>
    </message>
    <message>
        <source>Schemes</source>
        <translation>Schemata</translation>
    </message>
    <message>
        <source>The saved schemes; choosing one saves the current scheme and loads it</source>
        <translation>Die gespeicherten Schemata; die Wahl eines Schemas speichert das aktuelle und lädt es</translation>
    </message>
    <message>
        <source>Keeps the settings and templates as a new scheme under a name you give</source>
        <translation>Behält die Einstellungen und Vorlagen als neues Schema unter einem Namen, den Sie angeben</translation>
    </message>
    <message>
        <source>Saves the current scheme to the settings file</source>
        <translation>Speichert das aktuelle Schema in der Einstellungsdatei</translation>
    </message>
    <message>
        <source>Removes the selected scheme</source>
        <translation>Entfernt das gewählte Schema</translation>
    </message>
    <message>
        <source>The page of the last run, as a browser shows it</source>
        <translation>Die Seite des letzten Laufs, wie ein Browser sie zeigt</translation>
    </message>
    <message>
        <source>Shows the whole page in the desktop&apos;s browser</source>
        <translation>Zeigt die ganze Seite im Browser des Desktops</translation>
    </message>
    <message>
        <source>Says when the preview is not the page of the templates as they are now</source>
        <translation>Sagt, wenn die Vorschau nicht die Seite der Vorlagen ist, wie sie jetzt sind</translation>
    </message>
    <message>
        <source>Reads the sources and makes the page; while it runs, stops it</source>
        <translation>Liest die Quellen und erzeugt die Seite; hält sie an, während sie läuft</translation>
    </message>
    <message>
        <source>Writes the page to a file</source>
        <translation>Schreibt die Seite in eine Datei</translation>
    </message>
    <message>
        <source>Saves the current scheme and ends the program</source>
        <translation>Speichert das aktuelle Schema und beendet das Programm</translation>
    </message>
    <message>
        <source>it is not well-formed (or not in the encoding it declares)</source>
        <translation>sie ist nicht wohlgeformt (oder nicht in der Kodierung, die sie angibt)</translation>
    </message>
    <message>
        <source>it ends in the middle of a tag or character</source>
        <translation>sie endet mitten in einem Tag oder Zeichen</translation>
    </message>
    <message>
        <source>an end tag does not match its start tag</source>
        <translation>ein End-Tag passt nicht zu seinem Start-Tag</translation>
    </message>
    <message>
        <source>an attribute is given twice</source>
        <translation>ein Attribut ist doppelt angegeben</translation>
    </message>
    <message>
        <source>it uses an entity it does not declare</source>
        <translation>sie verwendet eine Entität, die sie nicht deklariert</translation>
    </message>
    <message>
        <source>it is not in the encoding it declares</source>
        <translation>sie ist nicht in der Kodierung, die sie angibt</translation>
    </message>
    <message>
        <source>its encoding is not known</source>
        <translation>ihre Kodierung ist unbekannt</translation>
    </message>
    <message>
        <source>it is not well-formed</source>
        <translation>sie ist nicht wohlgeformt</translation>
    </message>
    <message>
        <source>its encoding %1 is not known</source>
        <translation>ihre Kodierung %1 ist unbekannt</translation>
    </message>
    <message>
        <source>it is cut short: an element is not closed</source>
        <translation>sie ist abgeschnitten: ein Element ist nicht geschlossen</translation>
    </message>
    <message>
        <source>Texts longer than %1 KiB are shown cut; &quot;Open in browser&quot; shows them whole</source>
        <translation>Texte über %1 KiB werden gekürzt gezeigt; „Im Browser öffnen“ zeigt sie ganz</translation>
    </message>
    <message numerus="yes">
        <source>%1: %2; %n of its items could not be read</source>
        <translation>
            <numerusform>%1: %2; %n Eintrag darin konnte nicht gelesen werden</numerusform>
            <numerusform>%1: %2; %n Einträge darin konnten nicht gelesen werden</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: %2; %3 of its bookmarks and folders could still be read, what stood in its damaged part is lost</source>
        <translation>%1: %2; %3 seiner Lesezeichen und Ordner konnten noch gelesen werden, was im beschädigten Teil stand, ist verloren</translation>
    </message>
    <message>
        <source>%1: its tags, keywords and descriptions: %2</source>
        <translation>%1: seine Tags, Schlüsselwörter und Beschreibungen: %2</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>options &apos;--%1&apos; and %2 exclude each other</source>
        <translation>Optionen &apos;--%1&apos; und %2 schließen einander aus</translation>
    </message>
    <message>
        <source>option &apos;--%1&apos; excludes %2</source>
        <translation>Option &apos;--%1&apos; schließt %2 aus</translation>
    </message>
    <message>
        <source>The preview&apos;s browser engine cannot be loaded: %1</source>
        <translation>Der Browser der Vorschau kann nicht geladen werden: %1</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; is not in the bookmarks file; the nearest folder that is there is &quot;%2&quot;</source>
        <translation>Den Ordner „%1“ gibt es in der Lesezeichendatei nicht; der nächste Ordner, den es dort gibt, ist „%2“</translation>
    </message>
    <message>
        <source>a &apos;)&apos; without its &apos;(&apos;</source>
        <translation>ein „)“ ohne sein „(“</translation>
    </message>
    <message>
        <source>unexpected text</source>
        <translation>unerwarteter Text</translation>
    </message>
    <message>
        <source>The filter cannot be read at its end: %1</source>
        <translation>Der Filter kann an seinem Ende nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The filter cannot be read at character %1 (&quot;%2&quot;): %3</source>
        <translation>Der Filter kann bei Zeichen %1 („%2“) nicht gelesen werden: %3</translation>
    </message>
    <message>
        <source>nested more than %1 deep</source>
        <translation>tiefer als %1 Ebenen verschachtelt</translation>
    </message>
    <message>
        <source>a term is missing</source>
        <translation>ein Ausdruck fehlt</translation>
    </message>
    <message>
        <source>a term is missing after &apos;-&apos;</source>
        <translation>nach „-“ fehlt ein Ausdruck</translation>
    </message>
    <message>
        <source>a &apos;(&apos; without its &apos;)&apos;</source>
        <translation>ein „(“ ohne sein „)“</translation>
    </message>
    <message>
        <source>a quote without its end</source>
        <translation>ein Anführungszeichen ohne sein Ende</translation>
    </message>
    <message>
        <source>%1: needs a value</source>
        <translation>%1: braucht einen Wert</translation>
    </message>
    <message>
        <source>a date YYYY-MM-DD is expected</source>
        <translation>ein Datum JJJJ-MM-TT wird erwartet</translation>
    </message>
    <message>
        <source>the titles of the sources that hold it, comma-separated</source>
        <translation>die Titel der Quellen, die es enthalten, durch Kommas getrennt</translation>
    </message>
    <message>
        <source>invalid order &apos;%1&apos;, expected kept, name, added or url</source>
        <translation>ungültige Reihenfolge „%1“, erwartet wird kept, name, added oder url</translation>
    </message>
    <message>
        <source>invalid folders &apos;%1&apos;, expected first or last</source>
        <translation>ungültige Ordnerstellung „%1“, erwartet wird first oder last</translation>
    </message>
    <message>
        <source>Merge sources</source>
        <translation>Vereinen</translation>
    </message>
    <message>
        <source>Order:</source>
        <translation>Reihenfolge:</translation>
    </message>
    <message>
        <source>As kept</source>
        <translation>Wie gespeichert</translation>
    </message>
    <message>
        <source>By name</source>
        <translation>Nach Name</translation>
    </message>
    <message>
        <source>Newest first</source>
        <translation>Neueste zuerst</translation>
    </message>
    <message>
        <source>By host</source>
        <translation>Nach Host</translation>
    </message>
    <message>
        <source>Folders first</source>
        <translation>Ordner zuerst</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>Filter:</translation>
    </message>
    <message>
        <source>all bookmarks</source>
        <translation>alle Lesezeichen</translation>
    </message>
    <message>
        <source>Lays the sources over each other: one folder for each path, each URL once</source>
        <translation>Legt die Quellen übereinander: ein Ordner für jeden Pfad, jede URL einmal</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <source>The order within each folder: as the source keeps it, by title, newest first, or by host</source>
        <translation>Die Reihenfolge in jedem Ordner: wie die Quelle sie hält, nach Titel, neueste zuerst oder nach Host</translation>
    </message>
    <message>
        <source>In an order other than as kept, a folder&apos;s folders before its bookmarks</source>
        <translation>In einer anderen Reihenfolge als der gespeicherten die Ordner eines Ordners vor seinen Lesezeichen</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Names the order below it</source>
        <translation>Benennt die Reihenfolge darunter</translation>
    </message>
    <message>
        <source>Names the filter below it</source>
        <translation>Benennt den Filter darunter</translation>
    </message>
    <message>
        <source>What is wrong with the filter</source>
        <translation>Was am Filter falsch ist</translation>
    </message>
    <message>
        <source>, 1 twin merged</source>
        <translation>, 1 Zwilling zusammengeführt</translation>
    </message>
    <message>
        <source>, %1 twins merged</source>
        <translation>, %1 Zwillinge zusammengeführt</translation>
    </message>
    <message>
        <source>pulmek-cli: 1 twin merged: a bookmark left out for the URL of one on the page</source>
        <translation>pulmek-cli: 1 Zwilling zusammengeführt: ein Lesezeichen ausgelassen, dessen URL eines auf der Seite hat</translation>
    </message>
    <message>
        <source>pulmek-cli: %1 twins merged: bookmarks left out for the URL of one on the page</source>
        <translation>pulmek-cli: %1 Zwillinge zusammengeführt: Lesezeichen ausgelassen, deren URL eines auf der Seite hat</translation>
    </message>
    <message>
        <source>Choose a folder of the bookmarks file</source>
        <translation>Einen Ordner der Lesezeichendatei wählen</translation>
    </message>
    <message>
        <source>Reading %1...</source>
        <translation>%1 wird gelesen...</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>Lesezeichen</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>The file has no folders.</source>
        <translation>Die Datei hat keine Ordner.</translation>
    </message>
    <message>
        <source>Take the whole file, or one of its folders with its subfolders:</source>
        <translation>Die ganze Datei nehmen oder einen ihrer Ordner mit seinen Unterordnern:</translation>
    </message>
    <message>
        <source>%1 (the whole file)</source>
        <translation>%1 (die ganze Datei)</translation>
    </message>
    <message>
        <source>a time as a spreadsheet reads a date and time, in UTC: 2026-12-16 08:30:00</source>
        <translation>eine Zeit, wie eine Tabellenkalkulation Datum und Uhrzeit liest, in UTC: 2026-12-16 08:30:00</translation>
    </message>
    <message>
        <source>a comma-separated value (tags) as a JSON array of strings, each trimmed and escaped as by |json, empty ones left out: [&quot;a&quot;,&quot;b&quot;]; last</source>
        <translation>ein durch Kommas getrennter Wert (Schlagwörter) als JSON-Array von Zeichenketten, jede ohne Leerraum am Rand und wie von |json maskiert, leere weggelassen: [&quot;a&quot;,&quot;b&quot;]; zuletzt</translation>
    </message>
    <message>
        <source>HTML</source>
        <translation>HTML</translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation>Markdown</translation>
    </message>
    <message>
        <source>CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>Tab-separated</source>
        <translation>Tabulatorgetrennte</translation>
    </message>
    <message>
        <source>JSON</source>
        <translation>JSON</translation>
    </message>
    <message>
        <source>XBEL</source>
        <translation>XBEL</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>%1 files (*.%2)</source>
        <translation>%1-Dateien (*.%2)</translation>
    </message>
    <message>
        <source>; fields: %1</source>
        <translation>; Felder: %1</translation>
    </message>
    <message>
        <source>Byte-order mark (BOM)</source>
        <translation>Byte-Order-Mark (BOM)</translation>
    </message>
    <message>
        <source>Begins the page with UTF-8&apos;s byte-order mark, by which spreadsheets know its characters</source>
        <translation>Beginnt die Seite mit der Byte-Order-Mark von UTF-8, an der Tabellenkalkulationen ihre Zeichen erkennen</translation>
    </message>
    <message>
        <source>Template&apos;s state</source>
        <translation>Zustand der Vorlage</translation>
    </message>
    <message>
        <source>What is wrong with the template above it, or a name in it that is almost a field&apos;s</source>
        <translation>Was an der Vorlage darüber falsch ist, oder ein Name darin, der fast der eines Felds ist</translation>
    </message>
    <message>
        <source> (Tab types a tab; Ctrl+Tab moves on)</source>
        <translation> (Tab schreibt einen Tabulator; Strg+Tab geht weiter)</translation>
    </message>
    <message>
        <source>No browser could be started to open %1</source>
        <translation>Kein Browser konnte gestartet werden, um %1 zu öffnen</translation>
    </message>
    <message>
        <source>No browser could be started to open %1: %2</source>
        <translation>Kein Browser konnte gestartet werden, um %1 zu öffnen: %2</translation>
    </message>
    <message>
        <source>filter |%1 takes a text after a colon (|%1:TEXT) %2</source>
        <translation>Filter |%1 braucht einen Text nach einem Doppelpunkt (|%1:TEXT) %2</translation>
    </message>
    <message>
        <source>filter |%1 takes no text after a colon %2</source>
        <translation>Filter |%1 nimmt keinen Text nach einem Doppelpunkt %2</translation>
    </message>
    <message>
        <source>%1 (%2, line %3) is no field; ${%4} is meant?</source>
        <translation>%1 (%2, Zeile %3) ist kein Feld; ist ${%4} gemeint?</translation>
    </message>
    <message>
        <source>&quot;true&quot; for the folder the page is made of (the base of its one source, or of the sources merged), else empty</source>
        <translation>„true“ für den Ordner, aus dem die Seite gemacht ist (die Basis ihrer einen Quelle oder der zusammengelegten Quellen), sonst leer</translation>
    </message>
    <message>
        <source>Markdown text that forms nothing in CommonMark, GitHub&apos;s Markdown, Python-Markdown or pandoc: \ ` * _ [ ] { backslash-escaped, &lt; &amp; ~ | $ ^ @ as character references, what begins a heading, quote or list escaped at the start, line breaks as spaces, blanks it begins with as &amp;#32;</source>
        <translation>Markdown-Text, der in CommonMark, GitHubs Markdown, Python-Markdown und pandoc nichts bildet: \ ` * _ [ ] { mit Backslash maskiert, &lt; &amp; ~ | $ ^ @ als Zeichenreferenzen, was am Anfang eine Überschrift, ein Zitat oder eine Liste beginnt, maskiert, Zeilenumbrüche als Leerzeichen, Leerraum am Anfang als &amp;#32;</translation>
    </message>
    <message>
        <source>a Markdown link destination: blanks ( ) &lt; &gt; \ | &quot; &apos; ` percent-encoded, &amp; as &amp;amp;</source>
        <translation>ein Markdown-Linkziel: Leerraum ( ) &lt; &gt; \ | &quot; &apos; ` prozentkodiert, &amp; als &amp;amp;</translation>
    </message>
    <message>
        <source>the text after the colon as many times as the value says (${level|repeat:#} gives ## for a folder of the base), nothing for a value that is no number</source>
        <translation>der Text nach dem Doppelpunkt so oft, wie der Wert sagt (${level|repeat:#} ergibt ## für einen Ordner der Basis), nichts für einen Wert, der keine Zahl ist</translation>
    </message>
    <message>
        <source>the text after the colon where the value is not empty, else nothing</source>
        <translation>der Text nach dem Doppelpunkt, wo der Wert nicht leer ist, sonst nichts</translation>
    </message>
    <message>
        <source>the text after the colon where the value is empty, else nothing</source>
        <translation>der Text nach dem Doppelpunkt, wo der Wert leer ist, sonst nichts</translation>
    </message>
    <message>
        <source>the value, but nothing in the blocks of the folder ${base} names</source>
        <translation>der Wert, doch nichts in den Blöcken des Ordners, den ${base} nennt</translation>
    </message>
    <message>
        <source>the attributes of its tag in a Netscape bookmark file that no other field holds, as written there: NAME=&quot;value&quot;, separated by blanks</source>
        <translation>die Attribute seines Tags in einer Netscape-Lesezeichendatei, die kein anderes Feld hält, wie sie dort stehen: NAME=&quot;Wert&quot;, durch Leerzeichen getrennt</translation>
    </message>
    <message>
        <source>&quot;true&quot; for a bookmark its source keeps private, else empty</source>
        <translation>„true“ für ein Lesezeichen, das seine Quelle privat hält, sonst leer</translation>
    </message>
    <message>
        <source>pulmek-cli: warning: %1</source>
        <translation>pulmek-cli: Warnung: %1</translation>
    </message>
    <message>
        <source>Cannot create folder %1</source>
        <translation>Ordner %1 kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>option &apos;--templates-out&apos; needs a folder</source>
        <translation>Option &apos;--templates-out&apos; braucht einen Ordner</translation>
    </message>
    <message>
        <source>it is no property list, or a damaged one</source>
        <translation>sie ist keine Eigenschaftsliste oder eine beschädigte</translation>
    </message>
    <message>
        <source>it is no Safari list of bookmarks</source>
        <translation>sie ist keine Lesezeichenliste von Safari</translation>
    </message>
    <message>
        <source>Check links</source>
        <translation>Links prüfen</translation>
    </message>
    <message>
        <source>Dead links:</source>
        <translation>Tote Links:</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Kennzeichnen</translation>
    </message>
    <message>
        <source>Leave out</source>
        <translation>Weglassen</translation>
    </message>
    <message>
        <source>Links: %v of %m, %1 dead</source>
        <translation>Links: %v von %m, %1 tot</translation>
    </message>
    <message>
        <source>Waiting longest for %1</source>
        <translation>Wartet am längsten auf %1</translation>
    </message>
    <message>
        <source>Before the page is made, asks each site whether its links still work, which tells the site that its page was visited; nothing is sent anywhere otherwise</source>
        <translation>Fragt vor dem Erstellen der Seite jede Website, ob ihre Links noch funktionieren, wodurch die Website erfährt, dass ihre Seite besucht wurde; sonst wird nichts irgendwohin gesendet</translation>
    </message>
    <message>
        <source>Dead links</source>
        <translation>Tote Links</translation>
    </message>
    <message>
        <source>What becomes of a bookmark whose link is gone or unreachable: kept, kept with ${dead} saying so, or left out</source>
        <translation>Was aus einem Lesezeichen wird, dessen Link verschwunden oder nicht erreichbar ist: behalten, behalten und durch ${dead} gekennzeichnet, oder weggelassen</translation>
    </message>
    <message>
        <source>Names the choice below it</source>
        <translation>Benennt die Auswahl darunter</translation>
    </message>
    <message>
        <source>%1: stopped while its links were checked; the last page stays</source>
        <translation>%1: beim Prüfen der Links angehalten; die letzte Seite bleibt</translation>
    </message>
    <message>
        <source>, %1 dead links</source>
        <translation>, %1 tote Links</translation>
    </message>
    <message>
        <source>what the check of links found: ok, redirect, gone (404, 410), error (another error status), unreachable (no answer, a name not found, a TLS failure), or unchecked</source>
        <translation>was die Prüfung der Links ergab: ok, redirect (umgeleitet), gone (404, 410), error (ein anderer Fehlerstatus), unreachable (keine Antwort, ein Name nicht gefunden, ein TLS-Fehler) oder unchecked (nicht geprüft)</translation>
    </message>
    <message>
        <source>the HTTP status the check was answered with (for a redirect, the first redirect&apos;s), empty where there was none</source>
        <translation>der HTTP-Status, mit dem die Prüfung beantwortet wurde (bei einer Umleitung der der ersten Umleitung), leer, wo keiner kam</translation>
    </message>
    <message>
        <source>where the check&apos;s redirects led: the URL of its last answer (without a password); empty where it followed none</source>
        <translation>wohin die Umleitungen der Prüfung führten: die URL ihrer letzten Antwort (ohne Passwort); leer, wo sie keiner folgte</translation>
    </message>
    <message>
        <source>when its link was checked</source>
        <translation>wann sein Link geprüft wurde</translation>
    </message>
    <message>
        <source>&quot;true&quot; for a link found gone or unreachable where the scheme&apos;s DeadLinks setting is mark, else empty</source>
        <translation>&quot;true&quot; für einen verschwundenen oder nicht erreichbaren Link, wo die Einstellung DeadLinks des Schemas mark ist, sonst leer</translation>
    </message>
    <message>
        <source>status: is one of ok, redirect, gone, error, unreachable, unchecked, dead</source>
        <translation>status: ist eins von ok, redirect, gone, error, unreachable, unchecked, dead</translation>
    </message>
    <message>
        <source>the link cache %1 could not be read; it was made anew</source>
        <translation>der Link-Zwischenspeicher %1 war nicht lesbar; er wurde neu angelegt</translation>
    </message>
    <message>
        <source>the link cache %1 cannot be written; links are checked without it</source>
        <translation>der Link-Zwischenspeicher %1 kann nicht geschrieben werden; die Links werden ohne ihn geprüft</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>Host nicht gefunden</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>Verbindung abgelehnt</translation>
    </message>
    <message>
        <source>connection closed without an answer</source>
        <translation>Verbindung ohne Antwort geschlossen</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>keine rechtzeitige Antwort</translation>
    </message>
    <message>
        <source>TLS handshake failed</source>
        <translation>TLS-Handshake fehlgeschlagen</translation>
    </message>
    <message>
        <source>the proxy failed (network error %1)</source>
        <translation>der Proxy versagte (Netzwerkfehler %1)</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>Netzwerkfehler %1</translation>
    </message>
    <message>
        <source>not a URL that can be asked</source>
        <translation>keine URL, die sich abfragen lässt</translation>
    </message>
    <message>
        <source>no answer in %1 s</source>
        <translation>keine Antwort in %1 s</translation>
    </message>
    <message>
        <source>TLS: %1</source>
        <translation>TLS: %1</translation>
    </message>
    <message>
        <source>more than %1 redirects</source>
        <translation>mehr als %1 Umleitungen</translation>
    </message>
    <message>
        <source>a redirect without a target</source>
        <translation>eine Umleitung ohne Ziel</translation>
    </message>
    <message>
        <source>checking links: %1/%2, %3 dead, slowest: </source>
        <translation>Links werden geprüft: %1/%2, %3 tot, langsamster: </translation>
    </message>
    <message>
        <source>%1 links, %2 of them asked (the others known from the cache), %3 dead</source>
        <translation>%1 Links, %2 davon abgefragt (die anderen aus dem Zwischenspeicher bekannt), %3 tot</translation>
    </message>
    <message>
        <source>invalid dead links &apos;%1&apos;, expected keep, mark or drop</source>
        <translation>ungültiger Wert ungültige tote Links &apos;%1&apos;, erwartet: keep, mark oder dropapos;%1ungültige tote Links &apos;%1&apos;, erwartet: keep, mark oder dropapos; für tote Links, erwartet: keep, mark oder drop</translation>
    </message>
    <message>
        <source>Only the bookmarks it lets through: tag:NAME, folder:PATH, host:HOST, url:URL, added&gt;=YYYY-MM-DD, status:STATUS (with Check links), words; OR, - and parentheses</source>
        <translation>Nur die Lesezeichen, die er durchlässt: tag:NAME, folder:PFAD, host:HOST, url:URL, added&gt;=JJJJ-MM-TT, status:STATUS (mit „Links prüfen“), Wörter; OR, - und Klammern</translation>
    </message>
    <message>
        <source>why the check found its link unreachable or an error where the status does not say it: a name not found, a connection refused, the TLS failure, no answer in time, too many redirects; else empty</source>
        <translation>warum die Prüfung seinen Link nicht erreichbar oder fehlerhaft fand, wo der Status es nicht sagt: ein Name nicht gefunden, eine Verbindung abgelehnt, der TLS-Fehler, keine rechtzeitige Antwort, zu viele Umleitungen; sonst leer</translation>
    </message>
    <message>
        <source>the link cache %1 cannot be written (%2); what was found is not kept</source>
        <translation>der Link-Zwischenspeicher %1 kann nicht geschrieben werden (%2); was gefunden wurde, wird nicht behalten</translation>
    </message>
    <message>
        <source>The check of links cannot be loaded: %1</source>
        <translation>Die Prüfung der Links kann nicht geladen werden: %1</translation>
    </message>
</context>
</TS>

["https://h/a.yaml"]
SELECT * from record WHERE url = $1 LIMIT 1